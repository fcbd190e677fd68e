// halvex-sim: a simulated SLCAN adapter with the fan controller behind it, on
// a pseudo-terminal. Prints the path to open, then runs until SIGINT/SIGTERM.
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <pthread.h>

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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << halvex::sim::usage();
        return 0;
    }
    halvex::sim::Options options;
    try {
        options = halvex::sim::parse_command_line(arguments);
    } catch (const std::exception& error) {
        std::cerr << "halvex-sim: " << error.what() << "\n" << halvex::sim::usage();
        return 2;
    }
    const sigset_t signals = block_stop_signals();
    try {
        halvex::sim::Simulator simulator(options);
        const auto paths = simulator.start();
        std::cout << paths.slave << std::endl;
        std::cerr << "halvex-sim: " << paths.link << " -> " << paths.slave << " (mode "
                  << halvex::sim::fault_name(options.fault) << ")" << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        simulator.stop();
    } catch (const std::exception& error) {
        std::cerr << "halvex-sim: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
