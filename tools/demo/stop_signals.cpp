#include "stop_signals.hpp"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace halvex::demo {

namespace {

int stop_pipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void on_stop_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stop_pipe[1], &byte, 1);
}

}  // namespace

void close_on_stop_signals(QWidget& window) {
    if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // the signals keep their default effect
    }
    auto* notifier = new QSocketNotifier(stop_pipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        while (read(stop_pipe[0], &byte, 1) > 0) {
        }
        window.close();
    });
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
}

}  // namespace halvex::demo
