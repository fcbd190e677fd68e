#include "app/controls/port_choices.hpp"

#include <algorithm>
#include <iterator>
#include <mutex>

#include <QLoggingCategory>

#include "can/bus/bus_registry.hpp"

namespace halvex::app {

// A plugin whose vendor library is missing says so in Qt's own words on
// every listing, and offers nothing; opening one names the reason anyway.
std::vector<can::BusChannelInfo> list_present_bus_channels() {
    static std::once_flag quieted;
    std::call_once(quieted, [] { QLoggingCategory::setFilterRules(QStringLiteral("qt.canbus.plugins.*=false")); });
    return can::list_present_channels_except(can::SLCAN_KIND).channels;
}

namespace {

std::string bus_channel_label(const can::BusChannelInfo& info) {
    std::string label = info.kind + " " + info.channel;
    if (!info.description.empty()) {
        label += console::PORT_LABEL_SEPARATOR + info.description;
    }
    return label;
}

// One choice per port that can carry an adapter, its channel the port's own
// device name. port_choices() labels the usable ports one for one, in order.
std::vector<PortChoice> serial_port_choices(const std::vector<console::PortInfo>& ports) {
    std::vector<console::PortInfo> usable;
    std::copy_if(ports.begin(), ports.end(), std::back_inserter(usable),
                 [](const console::PortInfo& port) { return console::can_carry_adapter(port.device); });
    std::vector<PortChoice> choices;
    if (usable.empty()) {
        return choices;
    }
    const std::vector<std::string> labels = console::port_choices(usable);
    for (std::size_t i = 0; i < usable.size(); ++i) {
        choices.push_back({labels.at(i), can::SLCAN_KIND, usable[i].device});
    }
    return choices;
}

}  // namespace

std::vector<PortChoice> port_picker_choices(const std::vector<console::PortInfo>& ports,
                                            const std::vector<can::BusChannelInfo>& channels) {
    std::vector<PortChoice> choices = serial_port_choices(ports);
    if (choices.empty() && channels.empty()) {
        // Opening it fails with the adapter's reason, which the log shows.
        choices.push_back({console::NO_PORT_CHOICE, can::SLCAN_KIND, console::NO_PORT_CHOICE});
    }
    for (const can::BusChannelInfo& info : channels) {
        choices.push_back({bus_channel_label(info), info.kind, info.channel});
    }
    return choices;
}

std::size_t preferred_choice_index(const std::vector<PortChoice>& choices) {
    std::vector<std::string> serial_labels;
    for (const PortChoice& choice : choices) {
        if (choice.kind == can::SLCAN_KIND) {
            serial_labels.push_back(choice.label);
        }
    }
    return serial_labels.empty() ? 0 : console::preferred_port_index(serial_labels);
}

}  // namespace halvex::app
