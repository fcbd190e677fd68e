// Requests from outside to stop the program: SIGINT and SIGTERM on POSIX; on
// Windows the console's Ctrl+C and Ctrl+Break (taken as SIGINT) and its
// closing, the user's logoff and the system's shutdown (taken as SIGTERM).
// A request only notes itself (a flag, and on POSIX one byte into a pipe that
// an event loop can watch); the program then ends the way it ends when closed
// by hand, so that the adapter is closed and its port let go.
#pragma once

#include <functional>

namespace halvex {

// Installs the handlers once per process; later calls only return the first
// result. A SIGINT that the process was started with ignored stays ignored
// (a shell starts its background commands so), SIGTERM is always handled.
// False when they could not be installed: the signals then keep their
// default effect.
bool install_stop_handlers();

// The signal of the first request (SIGINT or SIGTERM), 0 while none came.
// Safe on any thread.
[[nodiscard]] int stop_signal() noexcept;

// "SIGINT", "SIGTERM", or "another signal".
[[nodiscard]] const char* stop_signal_name(int signal_number) noexcept;

// POSIX: a descriptor that becomes readable at every request, -1 on Windows
// or before the handlers are installed. Read it empty with
// drain_stop_requests().
[[nodiscard]] int stop_request_descriptor() noexcept;
void drain_stop_requests() noexcept;

#ifdef _WIN32
// The request a console event stands for: SIGINT for Ctrl+C and Ctrl+Break,
// SIGTERM for the console's closing, the user's logoff and the system's
// shutdown, 0 for any other event (left to the next handler).
[[nodiscard]] int console_event_signal(unsigned long event) noexcept;

// What the console's handler does with an event, short of waiting for the
// program to end after a closing event: notes the request and tells the
// listener. False for an event it leaves to the next handler.
bool take_console_event(unsigned long event);
#endif

// Called on the Windows console's handler thread at every request, so that
// a program with an event loop can hand the request to it; never called on
// POSIX, where the descriptor serves. Setting another listener (or none)
// waits for a call in progress to end.
void set_stop_listener(std::function<void()> listener);

}  // namespace halvex
