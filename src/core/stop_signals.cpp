#include "core/stop_signals.hpp"

#include <atomic>
#include <csignal>
#include <mutex>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace halvex {

namespace {

// Written from a signal handler: only a lock-free atomic may be.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> first_stop_signal{0};

void note_stop_signal(int signal_number) noexcept {
    int none = 0;
    first_stop_signal.compare_exchange_strong(none, signal_number);
}

// Kept on every platform; only the Windows console handler calls it.
std::mutex listener_lock;
std::function<void()> stop_listener;

#ifdef _WIN32

// Windows ends a console program soon after the handler returns from a close,
// logoff or shutdown event (5 s at the least); until then the program closes
// its adapter and exits by itself, which ends this thread too.
constexpr DWORD CONSOLE_CLOSE_GRACE_MS = 4500;

void tell_listener() {
    std::scoped_lock lock(listener_lock);
    if (stop_listener) {
        stop_listener();
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    if (!take_console_event(event)) {
        return FALSE;
    }
    if (console_event_signal(event) == SIGTERM) {
        Sleep(CONSOLE_CLOSE_GRACE_MS);
    }
    return TRUE;
}

bool install_handlers() { return SetConsoleCtrlHandler(on_console_event, TRUE) != 0; }

#else

int stop_pipe[2] = {-1, -1};

// Async-signal-safe only: an atomic and one write, errno kept.
void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    note_stop_signal(signal_number);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stop_pipe[1], &byte, 1);
    errno = saved_errno;
}

bool open_stop_pipe() {
    if (pipe(stop_pipe) != 0) {
        return false;
    }
    for (const int end : stop_pipe) {
        if (fcntl(end, F_SETFD, FD_CLOEXEC) != 0 || fcntl(end, F_SETFL, O_NONBLOCK) != 0) {
            return false;
        }
    }
    return true;
}

bool was_ignored(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

bool handle(int signal_number) {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls carry on: the program looks at the request at
    // its own pace, and a read that could wait for good (standard input)
    // waits on the stop pipe as well (poll is never restarted).
    action.sa_flags = SA_RESTART;
    return sigaction(signal_number, &action, nullptr) == 0;
}

bool install_handlers() {
    if (!open_stop_pipe()) {
        return false;
    }
    const bool interrupt = was_ignored(SIGINT) || handle(SIGINT);
    return handle(SIGTERM) && interrupt;
}

#endif

}  // namespace

bool install_stop_handlers() {
    static const bool installed = install_handlers();
    return installed;
}

int stop_signal() noexcept { return first_stop_signal.load(); }

const char* stop_signal_name(int signal_number) noexcept {
    switch (signal_number) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "another signal";
    }
}

#ifdef _WIN32

int console_event_signal(unsigned long event) noexcept {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return SIGINT;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return SIGTERM;
        default:
            return 0;
    }
}

bool take_console_event(unsigned long event) {
    const int signal_number = console_event_signal(event);
    if (signal_number == 0) {
        return false;
    }
    note_stop_signal(signal_number);
    tell_listener();
    return true;
}

int stop_request_descriptor() noexcept { return -1; }

void drain_stop_requests() noexcept {}

#else

int stop_request_descriptor() noexcept { return stop_pipe[0]; }

void drain_stop_requests() noexcept {
    char bytes[64];
    while (stop_pipe[0] >= 0 && read(stop_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

#endif

void set_stop_listener(std::function<void()> listener) {
    std::scoped_lock lock(listener_lock);
    stop_listener = std::move(listener);
}

}  // namespace halvex
