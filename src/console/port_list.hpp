// The serial ports the port picker offers, and where they come from.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace halvex::console {

struct PortInfo {
    // As the system names it: "COM3" on Windows, "/dev/ttyACM0" elsewhere.
    std::string device;
    std::string description;
    friend bool operator==(const PortInfo&, const PortInfo&) = default;
};

// Lists the system's serial ports in the order the system reports them (on
// Linux: list_kernel_tty_ports() of the system's folders, by name).
// Replaceable so that tests and the demo can offer ports of their own. The
// window's first call runs on a worker thread while the window is being built.
using PortLister = std::function<std::vector<PortInfo>()>;

std::vector<PortInfo> list_system_ports();

// Linux: the kernel's tty devices (sys_class_tty, normally /sys/class/tty)
// whose name can carry an adapter and that have a device behind them, by
// name. The description is udev's model name as Qt
// SerialPort gives it (from udev_data, normally /run/udev/data), else the
// USB product string read from the device. The tens of virtual terminals
// are never looked into.
std::vector<PortInfo> list_kernel_tty_ports(const std::filesystem::path& sys_class_tty,
                                            const std::filesystem::path& udev_data);

inline constexpr const char* PORT_LABEL_SEPARATOR = "  |  ";
inline constexpr const char* NO_PORT_CHOICE = "N/A";

// Whether a port of this device name can carry an adapter: its name holds
// "ACM" or "COM".
[[nodiscard]] bool can_carry_adapter(const std::string& device);

// Labels of the ports that can carry an adapter: the device name, the
// separator, and the description up to its first "(". A single "N/A" when
// there are none.
std::vector<std::string> port_choices(const std::vector<PortInfo>& ports);

// The last choice containing "CAN", else the first.
std::size_t preferred_port_index(const std::vector<std::string>& choices);

// The device name of a label: everything before the first separator.
std::string channel_of_port_label(const std::string& label);

}  // namespace halvex::console
