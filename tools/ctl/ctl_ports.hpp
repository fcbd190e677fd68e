// Which adapter port halvexctl uses when none is given: the window's list and
// preselection rule, with one difference. The window may simply take the
// first of several ports; a program on a production line must not guess, so
// several equally good ports (or none) are an error that lists them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "can/bus/bus_registry.hpp"
#include "console/port_list.hpp"

namespace halvex::ctl {

// The lines of `halvexctl ports`: each of the window's labels, the one the
// window would preselect marked with "* ", the others indented by two blanks.
// No lines when the window would show "N/A".
[[nodiscard]] std::vector<std::string> port_lines(const std::vector<console::PortInfo>& ports);

// The lines of `halvexctl ports` for the other adapter kinds, after the serial
// ports: each channel as the options that open it, then its description, so
// that a line can be pasted into a command. Never marked: the window
// preselects only among the serial ports.
[[nodiscard]] std::vector<std::string> bus_channel_lines(const can::BusChannelListing& listing);

// The description the demo's window gives its simulated adapter, so that a
// running halvex-sim is listed and preselected as the demo shows it.
inline constexpr const char* SIMULATOR_DESCRIPTION = "Simulated CAN adapter (halvex-sim)";

// The logger of halvexctl, on standard error.
inline constexpr const char* CTL_LOGGER_NAME = "halvexctl";

// The system's serial ports, then the port of each halvex-sim running on
// this machine (its "ttyACM-sim" link in the temporary directory). Links
// skipped are said on halvexctl's logger at DEBUG.
[[nodiscard]] std::vector<console::PortInfo> list_ctl_ports();

// Says why a simulator's link was not offered.
using SkippedLinkNote = std::function<void(const std::string& link, const std::string& reason)>;

// The ports of running simulators among the entries of a temporary directory.
// The temporary directory is shared by every user of the machine, so a link
// is offered only from a folder that the user running this program owns and
// nobody else may write to, and only when it points at a pseudo-terminal:
// anyone could plant a link that sends our configuration somewhere else.
[[nodiscard]] std::vector<console::PortInfo> simulator_ports(const std::filesystem::path& temporary_directory,
                                                             const SkippedLinkNote& note_skipped = {});

// The adapter registry's channels present now of every kind but the serial
// ports ("slcan"), as the window offers them after its serial ports.
[[nodiscard]] can::BusChannelListing list_present_bus_channels();

// The --json forms of the lists: [{"device", "label", "preselected"}, ...]
// and [{"interface", "channel", "description"}, ...].
[[nodiscard]] std::string ports_json(const std::vector<console::PortInfo>& ports);
[[nodiscard]] std::string bus_channels_json(const can::BusChannelListing& listing);

// The device name of the one port the window would preselect without doubt.
// UsageError when there is none, or when several are equally good.
[[nodiscard]] std::string unambiguous_port(const std::vector<console::PortInfo>& ports);

}  // namespace halvex::ctl
