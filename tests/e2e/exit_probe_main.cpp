// A program built like the real one whose access point never finishes
// shutting down: it connects to the simulated controller, closes its window
// and must still end with status 0, without waiting for the shutdown.
#include <cstdlib>
#include <future>
#include <memory>

#include <QApplication>
#include <QTimer>

#include "app/command_wait.hpp"
#include "app/platform/stop_runner.hpp"
#include "app/window/config_window.hpp"
#include "console/logger.hpp"
#include "e2e/intercepting_access_point.hpp"
#include "simulator.hpp"

namespace {
constexpr int NOT_CONNECTED = 3;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    halvex::console::window_logger();
    QApplication application(argc, argv);
    halvex::sim::Simulator simulator;
    const std::string port = simulator.start().link;

    auto hooks = std::make_shared<halvex::app::test::AccessPointHooks>();
    // Never released: the shutdown hangs for the rest of the process.
    auto never = std::make_shared<std::promise<void>>();
    hooks->before_stop = [released = never->get_future().share()] { released.wait(); };
    {
        halvex::app::ConfigWindow window(
            [port] {
                return std::vector<halvex::console::PortInfo>{{port, "Simulated CAN"}};
            },
            halvex::app::test::intercepting_factory(hooks));
        QTimer::singleShot(0, window.window(), [&window] {
            window.run_control(true);
            (void)halvex::app::test::wait_for_command(window);
            if (!window.is_running()) {
                std::_Exit(NOT_CONNECTED);
            }
            window.window()->close();
        });
        window.show();
    }
    simulator.stop();
    return halvex::app::finish_program(0);
}
