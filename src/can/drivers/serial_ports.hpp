// The serial ports of this system that can carry an SLCAN adapter: the
// channels of the "slcan" kind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "can/bus/bus_registry.hpp"

namespace halvex::can {

struct SerialPortInfo {
    // As the system names it: "COM3" on Windows, "/dev/ttyACM0" elsewhere.
    std::string device;
    std::string description;
    friend bool operator==(const SerialPortInfo&, const SerialPortInfo&) = default;
};

// Whether a port of this device name can carry an adapter: its name holds
// "ACM" or "COM".
[[nodiscard]] inline bool can_carry_adapter(const std::string& device) {
    return device.find("ACM") != std::string::npos || device.find("COM") != std::string::npos;
}

// The system's serial ports in the order the system reports them (on Linux:
// list_kernel_tty_ports() of the system's folders, by name).
[[nodiscard]] std::vector<SerialPortInfo> list_serial_ports();

// Linux: the kernel's tty devices (sys_class_tty, normally /sys/class/tty)
// whose name can carry an adapter and that have a device behind them, by
// name. The description is udev's model name as Qt SerialPort gives it (from
// udev_data, normally /run/udev/data), else the USB product string read from
// the device. The tens of virtual terminals are never looked into.
[[nodiscard]] std::vector<SerialPortInfo> list_kernel_tty_ports(const std::filesystem::path& sys_class_tty,
                                                                const std::filesystem::path& udev_data);

// list_serial_ports() as the "slcan" kind's channels, for the registry.
[[nodiscard]] BusChannelListing list_slcan_channels();

}  // namespace halvex::can
