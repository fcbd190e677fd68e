// The real program's start (run_program) with the adapter given as its only
// argument in the port list: it connects at once and then stays connected
// until a stop request or a close ends it.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_wait.hpp"
#include "app/window/config_window.hpp"
#include "app/window/program_main.hpp"

namespace {
constexpr int NOT_CONNECTED = 3;
constexpr int USAGE = 2;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return USAGE;
    }
    const std::string port = argv[1];
    halvex::app::ProgramHooks hooks;
    hooks.port_lister = [port] { return std::vector<halvex::console::PortInfo>{{port, "Tapped CAN adapter"}}; };
    hooks.on_started = [](halvex::app::ConfigWindow& window) {
        window.run_control(true);
        (void)halvex::app::test::wait_for_command(window);
        if (!window.is_running()) {
            std::_Exit(NOT_CONNECTED);
        }
    };
    return halvex::app::run_program(argc, argv, hooks);
}
