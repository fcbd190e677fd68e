#include "app/program_main.hpp"

#include <csignal>

#include <QApplication>
#include <QTimer>

#include "app/config_window.hpp"
#include "app/log_file.hpp"
#include "app/logger.hpp"
#include "app/platform_setup.hpp"
#include "app/stop_runner.hpp"
#include "core/standard_streams.hpp"

namespace halvex::app {

int run_program(int argc, char** argv, const ProgramHooks& hooks) {
    // First of all: any file opened before this could take a closed
    // standard descriptor's number.
    reopen_closed_standard_streams();
#ifndef _WIN32
    // A console that has gone away (a closed pipe) must only lose log lines,
    // not end the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    window_logger();
    QApplication application(argc, argv);
    // The directory comes from the application's name, so only now.
    attach_log_file(default_log_directory());
    {
        ConfigWindow window(hooks.port_lister);
        if (hooks.on_started) {
            QTimer::singleShot(0, window.window(), [&window, &hooks] { hooks.on_started(window); });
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
