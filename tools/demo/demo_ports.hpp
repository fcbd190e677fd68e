// The ports the demo's window offers: the system's, plus the demo adapter.
#pragma once

#include <filesystem>
#include <string>

#include "console/port_list.hpp"

namespace halvex::demo {

// A link whose name the port picker accepts ("ACM"), in a private temporary
// directory, for an adapter path that has no such name (a pseudo-terminal).
// Removed on destruction.
class AcceptedPortName {
public:
    explicit AcceptedPortName(const std::string& target);
    ~AcceptedPortName();
    AcceptedPortName(const AcceptedPortName&) = delete;
    AcceptedPortName& operator=(const AcceptedPortName&) = delete;

    [[nodiscard]] const std::string& path() const noexcept { return _path; }

private:
    std::filesystem::path _directory;
    std::string _path;
};

// Whether the port picker lists a port of this device name.
[[nodiscard]] bool listed_by_port_picker(const std::string& device);

// The system's ports followed by the demo adapter, described so that its
// label contains "CAN" and the picker selects it.
[[nodiscard]] console::PortLister demo_port_lister(std::string device, std::string description);

}  // namespace halvex::demo
