// What the port picker offers: the serial ports that can carry an SLCAN
// adapter, then every Qt SerialBus channel present, each with the adapter
// kind and channel that START opens.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "can/bus/bus_registry.hpp"
#include "console/port_list.hpp"

namespace halvex::app {

// Lists the channels of the other adapter kinds (the Qt SerialBus ones) that
// can be opened now. Replaceable, as the serial ports are; the window asks
// right after its first paint, on the GUI thread.
using BusChannelLister = std::function<std::vector<can::BusChannelInfo>()>;

// The adapter registry's channels present now of every kind but "slcan".

std::vector<can::BusChannelInfo> list_present_bus_channels();

struct PortChoice {
    std::string label;
    std::string kind;     // "slcan" for a serial port
    std::string channel;  // the device name of a serial port
    friend bool operator==(const PortChoice&, const PortChoice&) = default;
};

// The serial ports' labels (port_choices()), then one choice per bus
// channel: "<kind> <channel>", the separator and the plugin's description
// when it gives one. "N/A" only when there is nothing at all.
std::vector<PortChoice> port_picker_choices(const std::vector<console::PortInfo>& ports,
                                            const std::vector<can::BusChannelInfo>& channels);

// The serial ports' preferred position (preferred_port_index()); the bus
// channels after them never take the preselection from a serial port.
std::size_t preferred_choice_index(const std::vector<PortChoice>& choices);

}  // namespace halvex::app
