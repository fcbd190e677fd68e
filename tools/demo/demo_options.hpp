// The demo's command line: which simulated fault to start with, or which
// external adapter path to offer instead of the built-in simulator.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim_options.hpp"

namespace halvex::demo {

struct DemoOptions {
    sim::Options simulator;
    // Set: no built-in simulator; this path is offered as the adapter.
    std::optional<std::string> external_port;
    bool help = false;
    bool version = false;
};

// --sim-mode MODE (one of the simulator's fault names), --port PATH, --help,
// --version.
// Throws InvalidValueError naming the offending argument.
[[nodiscard]] DemoOptions parse_demo_command_line(const std::vector<std::string>& arguments);
[[nodiscard]] std::string demo_usage();

}  // namespace halvex::demo
