// Entry point: builds the window and runs it until it is closed.
#include <csignal>

#include <QApplication>

#include "app/config_window.hpp"
#include "app/logger.hpp"

int main(int argc, char** argv) {
#ifndef _WIN32
    // A console that has gone away (a closed pipe) must only lose log lines,
    // not end the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    halvex::app::window_logger();
    QApplication application(argc, argv);
    halvex::app::ConfigWindow window;
    window.show();
    return 0;
}
