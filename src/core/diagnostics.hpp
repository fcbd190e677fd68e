// Named loggers of the lower layers ("can", "j1939"). They write to standard
// error; a caller sets their level (the access point sets WARNING).
#pragma once

#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace halvex {

inline constexpr const char* CAN_DIAGNOSTICS = "can";
inline constexpr const char* J1939_DIAGNOSTICS = "j1939";

// The logger of that name, made on first use with a standard-error sink.
std::shared_ptr<spdlog::logger> diagnostics_logger(const std::string& name);

}  // namespace halvex
