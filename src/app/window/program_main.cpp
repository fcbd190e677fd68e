#include "app/window/program_main.hpp"

#include <csignal>

#include <QApplication>
#include <QTimer>

#include "app/log/log_file.hpp"
#include "app/platform/platform_setup.hpp"
#include "app/platform/startup_memory.hpp"
#include "app/platform/stop_request_watch.hpp"
#include "app/platform/stop_runner.hpp"
#include "app/window/config_window.hpp"
#include "can/drivers/adapter_drivers.hpp"
#include "console/logger.hpp"
#include "console/trace_setting.hpp"
#include "core/log.hpp"
#include "core/standard_streams.hpp"
#include "core/stop_signals.hpp"
#include "protocol/access_point/testpoint_can.hpp"

namespace halvex::app {

void prepare_process() {
    // First of all: any file opened before this could take a closed
    // standard descriptor's number.
    reopen_closed_standard_streams();
    share_one_allocator_arena();
    interpret_regular_expressions();
#ifndef _WIN32
    // A console that has gone away (a closed pipe) must only lose log lines,
    // not end the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // From the start, so that a stop request during start-up is kept for the
    // window instead of ending the program on the spot.
    (void)install_stop_handlers();
    console::window_logger();
}

int run_program(int argc, char** argv, const ProgramHooks& hooks) {
    prepare_process();
    QApplication application(argc, argv);
    // The directory comes from the application's name, so only now.
    attach_log_file(default_log_directory());
    console::trace_as_the_environment_asks(console::window_logger());
    {
        // Only the serial ports' kind and a finder for the plugins: cheap.
        can::register_adapter_drivers();
        ConfigWindow window(hooks.port_lister);
        window.keep_configurations_in(default_configuration_directory());
        close_on_stop_requests(window);
        if (hooks.on_started) {
            QTimer::singleShot(0, &window, [&window, &hooks] { hooks.on_started(window); });
        }
        window.show();
    }
    // A shutdown that still hangs must not hold up the end of the program.
    const int status = finish_program(0);
#ifdef _WIN32
    // The window and the connection are gone and every log line is written;
    // what ExitProcess would still run can only hang (see end_process_at_once).
    end_process_at_once(status);
#else
    return status;
#endif
}

}  // namespace halvex::app
