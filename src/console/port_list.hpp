// The serial ports the port picker offers, and where they come from.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "can/drivers/serial_ports.hpp"

namespace halvex::console {

using PortInfo = can::SerialPortInfo;

// Lists the serial ports offered for SLCAN adapters. Replaceable so that
// tests and the demo can offer ports of their own. The window's first call
// runs on a worker thread while the window is being built.
using PortLister = std::function<std::vector<PortInfo>()>;

// The "slcan" kind's channels as the adapter registry lists them
// (can/serial_ports.hpp), so that the window and halvexctl offer the same;
// none until the program has registered its drivers.
std::vector<PortInfo> list_system_ports();

inline constexpr const char* PORT_LABEL_SEPARATOR = "  |  ";
inline constexpr const char* NO_PORT_CHOICE = "N/A";

using can::can_carry_adapter;

// Labels of the ports that can carry an adapter: the device name, the
// separator, and the description up to its first "(". A single "N/A" when
// there are none.
std::vector<std::string> port_choices(const std::vector<PortInfo>& ports);

// The last choice containing "CAN", else the first.
std::size_t preferred_port_index(const std::vector<std::string>& choices);

// The device name of a label: everything before the first separator.
std::string channel_of_port_label(const std::string& label);

}  // namespace halvex::console
