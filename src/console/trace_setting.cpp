/*
 * Installs a process-wide CAN frame trace when an environment variable holds a file name.
 */
#include "console/trace_setting.hpp"

#include <cstdlib>
#include <exception>
#include <string>

#include "can/frame_trace.hpp"
#include "core/log.hpp"

namespace halvex::app {

void trace_as_the_environment_asks(spdlog::logger& logger) {
    const char* file = std::getenv(TRACE_VARIABLE);
    // A variable that is set but empty counts as unset.
    if (file == nullptr || *file == '\0') {
        return;
    }
    auto* log = &logger;
    try {
        // If create() throws, set_frame_trace() is not reached.
        can::set_frame_trace(can::FrameTrace::create(file));
        HALVEX_LOG_INFO(log, "Tracing every CAN frame to '{}'", file);
    } catch (const std::exception& error) {
        HALVEX_LOG_WARNING(log, "No CAN trace: {}", error.what());
    }
}

}  // namespace halvex::app
