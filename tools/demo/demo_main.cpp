// halvex-demo: the real configurator window with a simulated fan controller
// behind a simulated SLCAN adapter, so the whole tool can be tried without
// hardware. The simulator's port is offered in the port list and preselected.
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>

#include "app/log/log_file.hpp"
#include "app/platform/stop_request_watch.hpp"
#include "app/platform/stop_runner.hpp"
#include "app/window/config_window.hpp"
#include "app/window/program_main.hpp"
#include "core/version.hpp"
#include "demo_options.hpp"
#include "demo_ports.hpp"
#include "simulator.hpp"

namespace {

constexpr const char* SIMULATED_DESCRIPTION = "Simulated CAN adapter (halvex-sim)";
constexpr const char* EXTERNAL_DESCRIPTION = "External CAN adapter (--port)";

// The built-in simulator, or the external path under a name the picker lists.
struct DemoAdapter {
    std::unique_ptr<halvex::sim::Simulator> simulator;
    std::unique_ptr<halvex::demo::AcceptedPortName> link;
    std::string device;
    std::string description;
};

DemoAdapter open_demo_adapter(const halvex::demo::DemoOptions& options) {
    DemoAdapter adapter;
    if (options.external_port) {
        adapter.description = EXTERNAL_DESCRIPTION;
        adapter.device = *options.external_port;
        if (!halvex::demo::listed_by_port_picker(adapter.device)) {
            adapter.link = std::make_unique<halvex::demo::AcceptedPortName>(adapter.device);
            adapter.device = adapter.link->path();
        }
        return adapter;
    }
    adapter.simulator = std::make_unique<halvex::sim::Simulator>(options.simulator);
    adapter.device = adapter.simulator->start().link;
    adapter.description = SIMULATED_DESCRIPTION;
    return adapter;
}

}  // namespace

int main(int argc, char** argv) {
    halvex::app::prepare_process();
    halvex::demo::DemoOptions options;
    try {
        options = halvex::demo::parse_demo_command_line(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "halvex-demo: " << error.what() << "\n" << halvex::demo::demo_usage();
        return 2;
    }
    if (options.help) {
        std::cout << halvex::demo::demo_usage();
        return 0;
    }
    if (options.version) {
        std::cout << "halvex-demo " << halvex::VERSION << '\n';
        return 0;
    }
    QApplication application(argc, argv);
    // The real window's log file, in the demo's own directory (its
    // application name is halvex-demo), so that it never rotates the file of
    // a halvex running beside it.
    halvex::app::attach_log_file(halvex::app::default_log_directory());
    DemoAdapter adapter;
    try {
        adapter = open_demo_adapter(options);
    } catch (const std::exception& error) {
        std::cerr << "halvex-demo: " << error.what() << std::endl;
        return 1;
    }
    {
        halvex::app::ConfigWindow window(halvex::demo::demo_port_lister(adapter.device, adapter.description));
        window.keep_configurations_in(halvex::app::default_configuration_directory());
        halvex::app::close_on_stop_requests(window);
        // Once this is out, Ctrl+C closes the window cleanly.
        std::cerr << "halvex-demo: adapter " << adapter.device << " ("
                  << (adapter.simulator ? "simulated, mode " + halvex::sim::fault_name(options.simulator.fault)
                                        : std::string("external"))
                  << ")" << std::endl;
        window.show();
    }
    if (adapter.simulator) {
        adapter.simulator->stop();
    }
    return halvex::app::finish_program(0);
}
