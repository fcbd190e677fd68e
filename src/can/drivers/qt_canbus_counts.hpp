// What arrived from a Qt SerialBus adapter. Only extended data frames of at
// most eight bytes are handed on (J1939 uses nothing else); the rest is
// counted here.
#pragma once

#include <cstdint>

namespace halvex::can {

struct QtCanBusCounts {
    std::uint64_t delivered = 0;
    std::uint64_t error_frames = 0;
    std::uint64_t remote_frames = 0;
    std::uint64_t standard_frames = 0;
    std::uint64_t own_echoes = 0;
    std::uint64_t other_frames = 0;  // flexible data rate, invalid, unknown
};

}  // namespace halvex::can
