#include "core/diagnostics.hpp"

#include <mutex>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace halvex {

std::shared_ptr<spdlog::logger> diagnostics_logger(const std::string& name) {
    static std::mutex mutex;
    std::scoped_lock lock(mutex);
    if (auto existing = spdlog::get(name)) {
        return existing;
    }
    auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::stderr_sink_mt>());
    logger->set_pattern("[%Y-%m-%d %H:%M:%S] [%n] [%l] %v");
    logger->set_level(spdlog::level::info);
    spdlog::register_logger(logger);
    return logger;
}

}  // namespace halvex
