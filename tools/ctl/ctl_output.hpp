// A command whose results or progress could not be written (a closed pipe,
// a full disk, a console gone) has failed like any other: the caller learns
// it from the exit status. The adapter is closed before this is judged.
#pragma once

#include <memory>

#include <spdlog/logger.h>

#include "ctl_interruption.hpp"

namespace halvex::ctl {

// The exit status of a command that ended with status, once standard output
// is flushed: unchanged when everything reached standard output and error;
// otherwise EXIT_USAGE when nothing was written to the controller, and the
// status of what was written when something was (a script must not take a
// write that happened for one that did not). A status of an interruption
// stays.
[[nodiscard]] int status_after_output(int status, WriteProgress progress,
                                      const std::shared_ptr<spdlog::logger>& logger);

}  // namespace halvex::ctl
