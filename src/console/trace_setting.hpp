// HALVEX_TRACE=FILE in the environment: for a support session, every frame
// of the host's bus is written to FILE in the candump log format, so that a
// developer can replay it (docs/SUPPORT.md). Without it nothing is traced.
#pragma once

#include <memory>

#include <spdlog/logger.h>

namespace halvex::console {

inline constexpr const char* TRACE_VARIABLE = "HALVEX_TRACE";

// Starts the trace the variable names, saying so on the logger; a file that
// cannot be made is named in a warning and the program runs on without it,
// as is, once, a trace that cannot be written (a full disk).
void trace_as_the_environment_asks(const std::shared_ptr<spdlog::logger>& logger);

}  // namespace halvex::console
