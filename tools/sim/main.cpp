// halvex-sim: a simulated SLCAN adapter with the fan controller behind it, on
// a pseudo-terminal. Prints the path to open, then runs until SIGINT/SIGTERM.
// With --interface the controller is on that CAN adapter instead (a Qt virtual
// CAN bus, say) and the channel is printed.
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <pthread.h>
#include <unistd.h>

#include "core/failure_hook.hpp"
#include "core/version.hpp"
#include "qt_bus_bridge.hpp"
#include "simulator.hpp"

namespace {

// Every thread the simulator starts inherits the blocked set, so the signals
// reach only the sigwait below and the link is always cleaned up.
sigset_t block_stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// A lost adapter ends the program: without it the controller is unreachable.
void end_on_adapter_failure() {
    halvex::set_failure_handler([](const std::exception_ptr& failure, std::string_view thread) {
        std::cerr << "halvex-sim: " << thread << ": " << halvex::describe_failure(failure) << std::endl;
        kill(getpid(), SIGTERM);
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << halvex::sim::usage() << halvex::sim::bus_interface_usage();
        return 0;
    }
    if (!arguments.empty() && arguments[0] == "--version") {
        std::cout << "halvex-sim " << halvex::VERSION << '\n';
        return 0;
    }
    halvex::sim::Options options;
    std::optional<halvex::sim::BusInterface> bus_interface;
    try {
        bus_interface = halvex::sim::take_bus_interface(arguments);
        options = halvex::sim::parse_command_line(arguments);
    } catch (const std::exception& error) {
        std::cerr << "halvex-sim: " << error.what() << "\n"
                  << halvex::sim::usage() << halvex::sim::bus_interface_usage();
        return 2;
    }
    // The Qt adapters' threads need an application object; its loop never runs.
    QCoreApplication application(argc, argv);
    const sigset_t signals = block_stop_signals();
    try {
        halvex::sim::Simulator simulator(options);
        const auto paths = simulator.start();
        std::unique_ptr<halvex::sim::QtBusBridge> bridge;
        if (bus_interface) {
            end_on_adapter_failure();
            bridge = std::make_unique<halvex::sim::QtBusBridge>(simulator.bus_channel(), *bus_interface);
            std::cout << bus_interface->channel << std::endl;
            std::cerr << "halvex-sim: " << bus_interface->kind << " " << bus_interface->channel << " (mode "
                      << halvex::sim::fault_name(options.fault) << ")" << std::endl;
        } else {
            std::cout << paths.slave << std::endl;
            std::cerr << "halvex-sim: " << paths.link << " -> " << paths.slave << " (mode "
                      << halvex::sim::fault_name(options.fault) << ")" << std::endl;
        }
        int received = 0;
        sigwait(&signals, &received);
        bridge.reset();
        simulator.stop();
    } catch (const std::exception& error) {
        std::cerr << "halvex-sim: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
