/*
 * Gives an adapter path a name the port picker lists, through a symbolic link in a fresh temporary
 * directory, and appends the demo adapter to the system's ports.
 */
#include "demo_ports.hpp"

#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/errors.hpp"

namespace halvex::demo {

AcceptedPortName::AcceptedPortName(const std::string& target) {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-demo-XXXXXX").string();
    // mkdtemp writes the final name over the X's in pattern, so _directory can be set only
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw OsError("Cannot create a directory for the adapter link", errno);
    }
    _directory = pattern;
    _path = (_directory / "ttyACM-external").string();
    std::error_code error;
    // A relative target would be resolved from the link's directory instead of the working
    // directory, hence absolute.
    std::filesystem::create_symlink(std::filesystem::absolute(target), _path, error);
    if (error) {
        std::filesystem::remove(_directory, error);
        throw OsError("Cannot create " + _path + ": " + error.message(), error.value());
    }
}

AcceptedPortName::~AcceptedPortName() {
    std::error_code error;
    // Deletes the link and its directory but not the adapter, since remove_all does not follow
    // symbolic links.
    std::filesystem::remove_all(_directory, error);
}

bool listed_by_port_picker(const std::string& device) { return console::can_carry_adapter(device); }

console::PortLister demo_port_lister(std::string device, std::string description) {
    // The strings are owned by the lister, and each call asks the system for its ports again.
    return [device = std::move(device), description = std::move(description)] {
        std::vector<console::PortInfo> ports = console::list_system_ports();
        ports.push_back({device, description});
        return ports;
    };
}

}  // namespace halvex::demo
