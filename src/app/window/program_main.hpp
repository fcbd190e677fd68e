// The program from its first instruction to its exit status, shared by the
// entry point and by test programs that must start exactly as it does.
#pragma once

#include <functional>

#include "console/port_list.hpp"

namespace halvex::app {

class ConfigWindow;

struct ProgramHooks {
    console::PortLister port_lister = console::list_system_ports;
    // Runs once the event loop has started, with the window built.
    std::function<void(ConfigWindow&)> on_started;
};

// What every program with the window does before anything else: repairs
// the standard descriptors, keeps a closed console from ending the program,
// installs the stop handlers and configures the loggers.
void prepare_process();

// prepare_process(), the application object, the log file, then the window,
// which a stop request closes, until it is closed; returns the exit status.
int run_program(int argc, char** argv, const ProgramHooks& hooks = {});

}  // namespace halvex::app
