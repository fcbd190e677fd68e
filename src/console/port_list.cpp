/*
 * Turns the registry's SLCAN channels into picker labels, finds a default among them, and cuts a
 * label back to its device name.
 */
#include "console/port_list.hpp"

#include <utility>

namespace halvex::console {

std::vector<PortInfo> list_system_ports() {
    std::vector<PortInfo> ports;
    for (can::BusChannelInfo& channel : can::list_present_channels({can::SLCAN_KIND}).channels) {
        ports.push_back({std::move(channel.channel), std::move(channel.description)});
    }
    return ports;
}

std::vector<std::string> port_choices(const std::vector<PortInfo>& ports) {
    std::vector<std::string> choices;
    for (const PortInfo& port : ports) {
        if (!can_carry_adapter(port.device)) {
            continue;
        }
        // Without a "(" find gives npos and the whole description stays. "USB CAN (COM3)" on COM3
        // gives "COM3  |  USB CAN ", trailing space included.
        choices.push_back(port.device + PORT_LABEL_SEPARATOR + port.description.substr(0, port.description.find('(')));
    }
    if (choices.empty()) {
        choices.emplace_back(NO_PORT_CHOICE);
    }
    return choices;
}

std::size_t preferred_port_index(const std::vector<std::string>& choices) {
    // i stays one above the index, so the unsigned count ends at 0 without wrapping.
    for (std::size_t i = choices.size(); i > 0; --i) {
        if (choices[i - 1].find("CAN") != std::string::npos) {
            return i - 1;
        }
    }
    return 0;
}

std::string channel_of_port_label(const std::string& label) {
    return label.substr(0, label.find(PORT_LABEL_SEPARATOR));
}

}  // namespace halvex::console
