// The commands of halvexctl, each returning its exit status.
#pragma once

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <spdlog/logger.h>

#include "can/bus/bus_registry.hpp"
#include "can/drivers/adapter_drivers.hpp"
#include "console/port_list.hpp"
#include "ctl_options.hpp"
#include "ctl_ports.hpp"
#include "protocol/access_point/can_settings_file.hpp"

namespace halvex::ctl {

// find_can_settings() in the directories and under the names the access
// point reads.
[[nodiscard]] std::optional<protocol::FoundCanSettings> find_ctl_can_settings();

struct CtlEnvironment {
    std::shared_ptr<spdlog::logger> logger;  // progress and errors (standard error)
    std::ostream& out;                       // results (standard output)
    console::PortLister list_ports = list_ctl_ports;
    std::function<can::BusChannelListing()> list_bus_channels = list_present_bus_channels;
    std::function<std::vector<std::string>()> bus_kinds = can::registered_bus_kinds;
    // The CAN settings file the access point would read.
    std::function<std::optional<protocol::FoundCanSettings>()> find_settings = find_ctl_can_settings;
    std::istream* in = &std::cin;       // "-" for write and verify
    std::ostream* errors = &std::cerr;  // "halvexctl: FILE:LINE:COL: ..." for files and arguments
    // Where each configuration read is kept (unless --no-keep); none when empty.
    std::filesystem::path kept_configurations{};
};

// Runs a command that has a function in the command table: not help or
// --version, which main() answers before anything starts.
[[nodiscard]] int run_ctl_command(const CtlOptions& options, const CtlEnvironment& environment);

}  // namespace halvex::ctl
