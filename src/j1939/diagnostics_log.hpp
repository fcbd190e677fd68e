// The stack's own diagnostics logger ("j1939").
#pragma once

#include <spdlog/logger.h>

#include "core/diagnostics.hpp"

namespace halvex::j1939 {

inline spdlog::logger& j1939_log() {
    static const auto logger = diagnostics_logger(J1939_DIAGNOSTICS);
    return *logger;
}

}  // namespace halvex::j1939
