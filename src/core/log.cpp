#include "core/log.hpp"

#include <mutex>

namespace halvex {

std::shared_ptr<spdlog::logger> named_logger(const std::string& name,
                                             const std::function<void(spdlog::logger&)>& prepare) {
    // spdlog's registry is safe on its own, but looking up and registering
    // must be one step, or two first users would both register.
    static std::mutex mutex;
    std::scoped_lock lock(mutex);
    if (auto existing = spdlog::get(name)) {
        return existing;
    }
    auto logger = std::make_shared<spdlog::logger>(name);
    if (prepare) {
        prepare(*logger);
    }
    spdlog::register_logger(logger);
    return logger;
}

}  // namespace halvex
