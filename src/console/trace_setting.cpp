/*
 * Reads one environment variable and installs a frame trace to the file it names, turning a
 * std::exception on the way into a warning.
 */
#include "console/trace_setting.hpp"

#include <cstdlib>
#include <exception>
#include <string>

#include "can/bus/frame_trace.hpp"
#include "core/log.hpp"

namespace halvex::console {

void trace_as_the_environment_asks(const std::shared_ptr<spdlog::logger>& logger) {
    const char* file = std::getenv(TRACE_VARIABLE);
    // Set but empty counts as unset.
    if (file == nullptr || *file == '\0') {
        return;
    }
    const auto& log = logger;
    try {
        // The callback captures the shared pointer by value, which keeps the logger alive for it
        // after this call returns.
        can::set_frame_trace(can::FrameTrace::create(
            file, can::FrameTrace::MAX_BYTES,
            [logger](const std::string& message) { HALVEX_LOG_WARNING(logger, "{}", message); }));
        HALVEX_LOG_INFO(log, "Tracing every CAN frame to '{}'", file);
    } catch (const std::exception& error) {
        HALVEX_LOG_WARNING(log, "No CAN trace: {}", error.what());
    }
}

}  // namespace halvex::console
