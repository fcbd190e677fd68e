// The four commands of halvexctl, each returning its exit status.
#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include <spdlog/logger.h>

#include "app/port_list.hpp"
#include "can/adapter_drivers.hpp"
#include "ctl_options.hpp"

namespace halvex::ctl {

struct CtlEnvironment {
    std::shared_ptr<spdlog::logger> logger;  // progress and errors (standard error)
    std::ostream& out;                       // results (standard output)
    app::PortLister list_ports = app::list_system_ports;
    std::function<can::BusChannelListing()> list_bus_channels = can::list_bus_channels;
};

[[nodiscard]] int run_ctl_command(const CtlOptions& options, const CtlEnvironment& environment);

}  // namespace halvex::ctl
