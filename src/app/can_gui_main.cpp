// Entry point: builds the window and runs it until it is closed.
#include <csignal>

#include <QApplication>

#include "app/config_window.hpp"
#include "app/log_file.hpp"
#include "app/logger.hpp"
#include "app/stop_runner.hpp"

int main(int argc, char** argv) {
#ifndef _WIN32
    // A console that has gone away (a closed pipe) must only lose log lines,
    // not end the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    halvex::app::window_logger();
    QApplication application(argc, argv);
    halvex::app::attach_log_file(halvex::app::default_log_directory());
    {
        halvex::app::ConfigWindow window;
        window.show();
    }
    // A shutdown that still hangs must not hold up the end of the program.
    return halvex::app::finish_program(0);
}
