/*
 * Gathers the adapter ports and bus channels, writes them as text lines or JSON, and picks a port
 * when the user named none. The text, the JSON and the pick all pass through offered_ports(), so
 * they work on the same labels in the same order. Outside Windows, the system's ports are followed
 * by those of running simulators, found by searching the temporary directory and checking each
 * link before it is offered.
 */
#include "ctl_ports.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "can/bus/bus_registry.hpp"
#include "core/log.hpp"
#include "ctl_json.hpp"
#include "ctl_options.hpp"

namespace halvex::ctl {

namespace {

// The window's choices without its "N/A" stand-in.
std::vector<std::string> offered_ports(const std::vector<console::PortInfo>& ports) {
    std::vector<std::string> choices = console::port_choices(ports);
    if (choices.size() == 1 && choices.front() == console::NO_PORT_CHOICE) {
        choices.clear();
    }
    return choices;
}

// Case matters: a label with "can" in small letters does not count.
bool names_can(const std::string& label) { return label.find("CAN") != std::string::npos; }

}  // namespace

std::vector<std::string> port_lines(const std::vector<console::PortInfo>& ports) {
    const std::vector<std::string> choices = offered_ports(ports);
    std::vector<std::string> lines;
    // Returning here means that preferred_port_index() is asked only about a list with entries.
    if (choices.empty()) {
        return lines;
    }
    const std::size_t preferred = console::preferred_port_index(choices);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        lines.push_back((i == preferred ? "* " : "  ") + choices[i]);
    }
    return lines;
}

std::vector<std::string> bus_channel_lines(const can::BusChannelListing& listing) {
    std::vector<std::string> lines;
    lines.reserve(listing.channels.size());
    for (const can::BusChannelInfo& info : listing.channels) {
        // The two leading blanks line the text up with the unmarked lines of port_lines().
        std::string line = "  --interface " + info.kind + " --channel " + info.channel;
        if (!info.description.empty()) {
            line += "  |  " + info.description;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

#ifndef _WIN32
namespace {

// A simulator is looked for at a path such as halvex-sim-1/ttyACM-sim below the temporary
// directory; only the end of the folder's name varies.
constexpr const char* SIMULATOR_FOLDER_PREFIX = "halvex-sim-";
constexpr const char* SIMULATOR_LINK_NAME = "ttyACM-sim";

// Why the simulator link in folder may not be offered; empty when it may.
std::string simulator_link_refusal(const std::filesystem::path& folder, const std::filesystem::path& link) {
    // The folder is judged before the link: as long as others could write to it, anything learnt
    // about the link could change a moment later.
    struct stat folder_status {};
    // lstat: a folder that is a link could lead into anyone's folder.
    if (::lstat(folder.c_str(), &folder_status) != 0 || !S_ISDIR(folder_status.st_mode)) {
        return "its folder is not a folder";
    }
    if (folder_status.st_uid != ::geteuid()) {
        return "its folder belongs to another user";
    }
    // One write bit for group or others is enough to refuse: mode 0755 passes, 0775 does not.
    if ((folder_status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "its folder is writable by others";
    }
    struct stat link_status {};
    // lstat() looks at the link itself. stat() would follow it and report the target, so S_ISLNK
    // could never hold.
    if (::lstat(link.c_str(), &link_status) != 0 || !S_ISLNK(link_status.st_mode)) {
        return "it is not a link";
    }
    std::error_code error;
    // Resolves the whole chain of links, so that the prefix test below sees the real location and
    // not a name that merely leads there. With the error argument a broken link is reported as a
    // reason and does not throw.
    const std::filesystem::path target = std::filesystem::canonical(link, error);
    struct stat target_status {};
    // A simulator that ended without removing its link leaves one to a
    // pseudo-terminal that is gone.
    if (error || ::stat(target.c_str(), &target_status) != 0) {
        return "it points nowhere";
    }
    if (!S_ISCHR(target_status.st_mode) || !target.string().starts_with("/dev/pts/")) {
        return "it does not point at a pseudo-terminal";
    }
    return {};
}

}  // namespace
#endif

std::vector<console::PortInfo> simulator_ports(const std::filesystem::path& temporary_directory,
                                               const SkippedLinkNote& note_skipped) {
    std::vector<console::PortInfo> ports;
#ifdef _WIN32
    (void)temporary_directory;
    (void)note_skipped;
#else
    // With the error argument, a directory that cannot be opened gives an empty loop and so no
    // simulators, not an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temporary_directory, error)) {
        if (!entry.path().filename().string().starts_with(SIMULATOR_FOLDER_PREFIX)) {
            continue;
        }
        const auto link = entry.path() / SIMULATOR_LINK_NAME;
        const std::string refusal = simulator_link_refusal(entry.path(), link);
        if (refusal.empty()) {
            ports.push_back({link.string(), SIMULATOR_DESCRIPTION});
        } else if (note_skipped) {
            note_skipped(link.string(), refusal);
        }
    }
    // Directory entries come in no fixed order; sorting keeps the list the same from run to run.
    // The order is that of text, so halvex-sim-10 comes before halvex-sim-2.
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.device < b.device; });
#endif
    return ports;
}

std::vector<console::PortInfo> list_ctl_ports() {
    std::vector<console::PortInfo> ports = console::list_system_ports();
#ifndef _WIN32
    // The simulator runs on a pseudo-terminal, which Windows does not have:
    // there it is reached through a COM port that the system lists.
    std::error_code error;
    const auto temporary = std::filesystem::temp_directory_path(error);
    // Without a usable temporary directory the system's ports are still returned.
    if (!error) {
        // spdlog::get() returns null when no logger of that name is registered, hence the test
        // inside the callback.
        const std::shared_ptr<spdlog::logger> logger = spdlog::get(CTL_LOGGER_NAME);
        const auto simulators = simulator_ports(temporary, [&logger](const std::string& link, const std::string& why) {
            if (logger) {
                HALVEX_LOG_DEBUG(logger, "Simulator link {} skipped: {}", link, why);
            }
        });
        ports.insert(ports.end(), simulators.begin(), simulators.end());
    }
#endif
    return ports;
}

can::BusChannelListing list_present_bus_channels() { return can::list_present_channels_except(can::SLCAN_KIND); }

std::string ports_json(const std::vector<console::PortInfo>& ports) {
    std::vector<std::string> items;
    const std::vector<std::string> choices = offered_ports(ports);
    // The 0 for an empty list is only a filler: the loop below does not run then.
    const std::size_t preferred = choices.empty() ? 0 : console::preferred_port_index(choices);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        items.push_back(JsonObject()
                            .add_text("device", console::channel_of_port_label(choices[i]))
                            .add_text("label", choices[i])
                            .add_bool("preselected", i == preferred)
                            .text());
    }
    return json_array(items);
}

// Unlike bus_channel_lines(), this writes the description even when it is empty, so each object
// has the same three keys.
std::string bus_channels_json(const can::BusChannelListing& listing) {
    std::vector<std::string> items;
    for (const can::BusChannelInfo& info : listing.channels) {
        items.push_back(JsonObject()
                            .add_text("interface", info.kind)
                            .add_text("channel", info.channel)
                            .add_text("description", info.description)
                            .text());
    }
    return json_array(items);
}

// Throws in the two cases where the user has to act, and otherwise returns the device name taken
// from the chosen label.
std::string unambiguous_port(const std::vector<console::PortInfo>& ports) {
    const std::vector<std::string> choices = offered_ports(ports);
    if (choices.empty()) {
        throw UsageError("no adapter port found; connect the adapter or give --port DEVICE");
    }
    const auto can_ports = std::count_if(choices.begin(), choices.end(), names_can);
    // One CAN label settles the matter however many other ports there are, and a single port will
    // do without one. Two CAN labels, or two ports with none, are ambiguous: with labels A and B,
    // can_ports is 0 and the size is 2, so the error is thrown.
    if (can_ports > 1 || (can_ports == 0 && choices.size() > 1)) {
        std::string listed;
        for (const std::string& line : port_lines(ports)) {
            listed += "\n" + line;
        }
        throw UsageError("several adapter ports would do; choose one with --port DEVICE:" + listed);
    }
    // Uses the same index that port_lines() marks with "* ", so the port used is the one the
    // listing shows as preferred.
    return console::channel_of_port_label(choices[console::preferred_port_index(choices)]);
}

}  // namespace halvex::ctl
