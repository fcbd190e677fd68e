/*
 * Parses the demo's arguments in one pass from left to right and builds the usage text. An option
 * with a value takes the next argument through value_after, which moves the loop's own index. The
 * check for options that exclude each other waits until the loop has ended, so their order does
 * not matter.
 */
#include "demo_options.hpp"

#include "core/errors.hpp"

namespace halvex::demo {

namespace {

// Leaves index on the value, and the loop's ++i then steps past it: for {"--port", "x"} with index
// 0 it returns "x" and leaves 1. The value is not inspected, so a following option name is taken
// as the value too.
const std::string& value_after(const std::vector<std::string>& arguments, std::size_t& index) {
    if (index + 1 >= arguments.size()) {
        throw InvalidValueError(arguments[index] + " needs a value.");
    }
    return arguments[++index];
}

}  // namespace

DemoOptions parse_demo_command_line(const std::vector<std::string>& arguments) {
    DemoOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            // Parsing goes on after this, so an unknown argument later in the line still throws.
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--sim-mode") {
            // The simulator knows its own fault names.
            options.simulator = sim::parse_command_line({"--mode", value_after(arguments, i)});
        } else if (argument == "--port") {
            options.external_port = value_after(arguments, i);
        } else {
            throw InvalidValueError("Unknown argument \"" + argument + "\".");
        }
    }
    // Compares the fault, not the presence of --sim-mode: a mode that yields Fault::NONE is
    // accepted beside --port.
    if (options.external_port && options.simulator.fault != sim::Fault::NONE) {
        throw InvalidValueError("--sim-mode needs the built-in simulator; it cannot go with --port.");
    }
    return options;
}

std::string demo_usage() {
    return "usage: halvex-demo [--sim-mode MODE | --port PATH] | --help | --version\n"
           "  Opens the configurator with a simulated fan controller behind a\n"
           "  simulated SLCAN adapter, offered in the port list.\n"
           "  --sim-mode MODE  start the simulator misbehaving: " +
           sim::fault_name(sim::Fault::SILENT) + ", " + sim::fault_name(sim::Fault::BUSY) +
           ", ... (see halvex-sim --help)\n"
           "  --port PATH      offer this adapter path instead (e.g. a halvex-sim pseudo-terminal)\n"
           "  --version        print the version and exit\n";
}

}  // namespace halvex::demo
