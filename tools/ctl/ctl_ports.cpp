#include "ctl_ports.hpp"

#include <algorithm>
#include <utility>

#include "ctl_options.hpp"

namespace halvex::ctl {

namespace {

// The window's choices without its "N/A" stand-in.
std::vector<std::string> offered_ports(const std::vector<app::PortInfo>& ports) {
    std::vector<std::string> choices = app::port_choices(ports);
    if (choices.size() == 1 && choices.front() == app::NO_PORT_CHOICE) {
        choices.clear();
    }
    return choices;
}

bool names_can(const std::string& label) { return label.find("CAN") != std::string::npos; }

}  // namespace

std::vector<std::string> port_lines(const std::vector<app::PortInfo>& ports) {
    const std::vector<std::string> choices = offered_ports(ports);
    std::vector<std::string> lines;
    if (choices.empty()) {
        return lines;
    }
    const std::size_t preferred = app::preferred_port_index(choices);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        lines.push_back((i == preferred ? "* " : "  ") + choices[i]);
    }
    return lines;
}

std::vector<std::string> bus_channel_lines(const can::BusChannelListing& listing) {
    std::vector<std::string> lines;
    lines.reserve(listing.channels.size());
    for (const can::BusChannelInfo& info : listing.channels) {
        std::string line = "  --interface " + info.kind + " --channel " + info.channel;
        if (!info.description.empty()) {
            line += "  |  " + info.description;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string unambiguous_port(const std::vector<app::PortInfo>& ports) {
    const std::vector<std::string> choices = offered_ports(ports);
    if (choices.empty()) {
        throw UsageError("no adapter port found; connect the adapter or give --port DEVICE");
    }
    const auto can_ports = std::count_if(choices.begin(), choices.end(), names_can);
    if (can_ports > 1 || (can_ports == 0 && choices.size() > 1)) {
        std::string listed;
        for (const std::string& line : port_lines(ports)) {
            listed += "\n" + line;
        }
        throw UsageError("several adapter ports would do; choose one with --port DEVICE:" + listed);
    }
    return app::channel_of_port_label(choices[app::preferred_port_index(choices)]);
}

}  // namespace halvex::ctl
