// Stopping an access point can hang while the J1939 stack shuts down, so it
// runs on a short-lived detached thread that nothing is ever obliged to join.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "core/process_end.hpp"

namespace halvex::app {

// Runs stop on a new detached thread. With a wait bound, returns once stop
// has finished or the bound has passed; without one, returns at once.
// Returns whether stop had finished by then. A failure of stop is swallowed:
// the link it would report on is being dropped anyway.
bool stop_in_background(std::function<void()> stop, std::optional<std::chrono::milliseconds> wait_bound);

// How many threads started by stop_in_background are still running.
[[nodiscard]] std::size_t unfinished_stop_threads() noexcept;

// Ends the process with the given status. While a stop thread or an adapter
// thread left behind (an opening given up on) still runs,
// standard output is flushed and the process ends at once, so that neither
// static destructors nor the loggers' registry race with that thread;
// otherwise it returns status for main to return.
int finish_program(int status);

using halvex::end_process_at_once;

}  // namespace halvex::app
