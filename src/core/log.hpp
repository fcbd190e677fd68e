// How every layer makes a log record: through these macros, so that each
// record carries the base name of its source file and its line. They filter
// nothing at compile time; the logger's level decides.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/spdlog.h>

#define HALVEX_LOG_DEBUG(logger, ...) SPDLOG_LOGGER_CALL(logger, spdlog::level::debug, __VA_ARGS__)
#define HALVEX_LOG_INFO(logger, ...) SPDLOG_LOGGER_CALL(logger, spdlog::level::info, __VA_ARGS__)
#define HALVEX_LOG_WARNING(logger, ...) SPDLOG_LOGGER_CALL(logger, spdlog::level::warn, __VA_ARGS__)
#define HALVEX_LOG_ERROR(logger, ...) SPDLOG_LOGGER_CALL(logger, spdlog::level::err, __VA_ARGS__)
#define HALVEX_LOG_CRITICAL(logger, ...) SPDLOG_LOGGER_CALL(logger, spdlog::level::critical, __VA_ARGS__)

namespace halvex {

// The registered logger of that name; on first use it is made without sinks,
// readied by prepare and registered, so that no one obtains it half made.
std::shared_ptr<spdlog::logger> named_logger(const std::string& name,
                                             const std::function<void(spdlog::logger&)>& prepare = {});

}  // namespace halvex
