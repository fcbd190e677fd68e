// Checks that a frame can go on a bus at all, before any bus takes it.
#pragma once

#include "can/codec/can_frame.hpp"

namespace halvex::can {

inline constexpr std::uint32_t MAX_STANDARD_ID = 0x7FF;
inline constexpr std::uint32_t MAX_EXTENDED_ID = 0x1FFFFFFF;
inline constexpr std::uint8_t MAX_DLC = 8;

// Throws InvalidValueError for an ID wider than its format or a DLC above 8.
void check_frame(const CanFrame& frame);

}  // namespace halvex::can
