/*
 * Supplies the setup that named_logger runs when it first makes a logger of a given name.
 */
#include "core/diagnostics.hpp"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "core/log.hpp"

namespace halvex {

std::shared_ptr<spdlog::logger> diagnostics_logger(const std::string& name) {
    return named_logger(name, [](spdlog::logger& logger) {
        logger.sinks().push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
        logger.set_pattern("[%Y-%m-%d %H:%M:%S] [%n] [%l] %v");
        // Set at creation, so later lookups keep a caller's level.
        logger.set_level(spdlog::level::info);
    });
}

}  // namespace halvex
