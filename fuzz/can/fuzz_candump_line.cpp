// The candump line reader on arbitrary text: it must never crash, only yield
// frames a bus can carry, and read its own line for each frame back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "can/codec/candump_log.hpp"
#include "can/codec/frame_check.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvex::can;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = parse_candump_line(text);
    if (!record) {
        return 0;
    }
    const CanFrame& frame = record->frame;
    require(frame.dlc <= MAX_DLC);
    require(frame.id <= (frame.extended ? MAX_EXTENDED_ID : MAX_STANDARD_ID));
    const auto again = parse_candump_line(format_candump_line(frame, record->timestamp, record->interface));
    require(again.has_value() && again->frame == frame);
    return 0;
}
