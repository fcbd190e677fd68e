/*
 * Compares a frame's ID and DLC with their limits; the virtual bus checks before broadcasting, and
 * encode_frame relies on the result when it indexes data by DLC.
 */
#include "can/codec/frame_check.hpp"

#include <fmt/format.h>

#include "core/errors.hpp"

namespace halvex::can {

void check_frame(const CanFrame& frame) {
    const std::uint32_t max_id = frame.extended ? MAX_EXTENDED_ID : MAX_STANDARD_ID;
    if (frame.id > max_id) {
        throw InvalidValueError(
            fmt::format("CAN ID 0x{:X} does not fit an {} frame.", frame.id, frame.extended ? "extended" : "standard"));
    }
    if (frame.dlc > MAX_DLC) {
        throw InvalidValueError(fmt::format("CAN DLC {} is above 8.", frame.dlc));
    }
}

}  // namespace halvex::can
