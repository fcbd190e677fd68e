// Which adapter port halvexctl uses when none is given: the window's list and
// preselection rule, with one difference. The window may simply take the
// first of several ports; a program on a production line must not guess, so
// several equally good ports (or none) are an error that lists them.
#pragma once

#include <string>
#include <vector>

#include "app/port_list.hpp"
#include "can/adapter_drivers.hpp"

namespace halvex::ctl {

// The lines of `halvexctl ports`: each of the window's labels, the one the
// window would preselect marked with "* ", the others indented by two blanks.
// No lines when the window would show "N/A".
[[nodiscard]] std::vector<std::string> port_lines(const std::vector<app::PortInfo>& ports);

// The lines of `halvexctl ports` for the other adapter kinds, after the serial
// ports: each channel as the options that open it, then its description, so
// that a line can be pasted into a command. Never marked: the window offers
// only serial ports, so none of these is preselected.
[[nodiscard]] std::vector<std::string> bus_channel_lines(const can::BusChannelListing& listing);

// The device name of the one port the window would preselect without doubt.
// UsageError when there is none, or when several are equally good.
[[nodiscard]] std::string unambiguous_port(const std::vector<app::PortInfo>& ports);

}  // namespace halvex::ctl
