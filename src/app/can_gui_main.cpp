// Entry point: builds the window and runs it until it is closed. --help and
// --version answer on standard output without a window, for package tools
// and users who try them; every other argument is ignored.
#include <cstring>
#include <iostream>

#include "app/platform/parent_console.hpp"
#include "app/window/config_window.hpp"
#include "app/window/program_main.hpp"

namespace {

constexpr const char* HELP_TEXT = R"(Usage: halvex [--help | --version]

Opens the Halvex window, which reads and writes the configuration of a PWM fan
controller over CAN (J1939) through an SLCAN adapter. The window takes no other
arguments and ignores any it is given. For scripts and production lines, see
halvexctl --help.

  -h, --help     print this text and exit
  --version      print the version and exit
)";

enum class ConsoleRequest { NONE, HELP, VERSION };

// The first --help or --version among the arguments.
ConsoleRequest console_request(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return ConsoleRequest::HELP;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            return ConsoleRequest::VERSION;
        }
    }
    return ConsoleRequest::NONE;
}

}  // namespace

int main(int argc, char** argv) {
    const ConsoleRequest request = console_request(argc, argv);
    if (request != ConsoleRequest::NONE) {
        halvex::app::attach_parent_console();
    }
    switch (request) {
        case ConsoleRequest::HELP:
            std::cout << HELP_TEXT;
            break;
        case ConsoleRequest::VERSION:
            std::cout << "halvex " << halvex::app::APP_VERSION << '\n';
            break;
        case ConsoleRequest::NONE:
            return halvex::app::run_program(argc, argv);
    }
    return std::cout.flush() ? 0 : 1;
}
