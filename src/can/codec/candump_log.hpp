// The candump log format, one frame a line, as can-utils (candump -l,
// canplayer, log2asc) and python-can's log readers take it:
//   (1734567890.123456) can0 18EEFF80#A5F4A054008C0000
// Identifiers of 3 hex digits are standard, of 8 extended; a remote frame is
// "ID#R" with its DLC after the R when it is not zero. Plain C++, no I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "can/codec/can_frame.hpp"

namespace halvex::can {

// The interface name our traces give every frame: the adapter's channel
// ("/dev/ttyACM0", "COM3") is no name the other tools accept.
inline constexpr std::string_view TRACE_INTERFACE = "can0";

// Longer lines are no candump lines (an 8-byte frame's line is under 60 bytes).
inline constexpr std::size_t MAX_CANDUMP_LINE = 256;

struct CandumpRecord {
    double timestamp = 0.0;
    std::string interface;
    CanFrame frame;  // its timestamp is the record's
};

// The line for a frame, without the line end.
[[nodiscard]] std::string format_candump_line(const CanFrame& frame, double timestamp,
                                              std::string_view interface = TRACE_INTERFACE);

// None for anything that is not a classic CAN frame's line: CAN FD ("##"),
// error frames, comments, an interface name that is none (more than 15
// characters, or not printable), a malformed or oversized line. A line end
// (LF or CR LF) is allowed.
[[nodiscard]] std::optional<CandumpRecord> parse_candump_line(std::string_view line);

}  // namespace halvex::can
