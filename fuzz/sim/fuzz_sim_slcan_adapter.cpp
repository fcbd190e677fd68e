// The simulated adapter takes whatever a host writes. Whatever the bytes and
// however they are split, it must not crash, must only put well-formed frames
// on the bus, and must answer with the same bytes as for one unsplit feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "slcan_adapter.hpp"

namespace {

using halvex::sim::AckStyle;
using halvex::sim::AdapterSettings;
using halvex::sim::SlcanAdapter;

void check_frames(const std::vector<halvex::can::CanFrame>& frames) {
    for (const auto& frame : frames) {
        const std::uint32_t id_limit = frame.extended ? (1U << 29) : (1U << 11);
        if (frame.dlc > 8 || frame.id >= id_limit) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const AckStyle styles[] = {AckStyle::NONE, AckStyle::CR, AckStyle::CR_WITH_Z};
    const AdapterSettings settings{styles[data[0] % 3], (data[0] & 0x4) != 0};
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    SlcanAdapter whole(settings);
    std::vector<halvex::can::CanFrame> whole_frames;
    const std::string whole_answer = whole.feed(input, whole_frames);
    check_frames(whole_frames);

    SlcanAdapter bytewise(settings);
    std::vector<halvex::can::CanFrame> bytewise_frames;
    std::string bytewise_answer;
    for (std::size_t i = 0; i < input.size(); ++i) {
        bytewise_answer += bytewise.feed(input.substr(i, 1), bytewise_frames);
    }
    if (bytewise_answer != whole_answer || bytewise_frames != whole_frames || bytewise.is_open() != whole.is_open()) {
        std::abort();
    }
    for (const auto& frame : whole_frames) {
        std::string line = halvex::sim::format_adapter_frame(frame, std::nullopt);
        line.pop_back();  // the line's CR
        if (halvex::sim::parse_host_frame(line) != frame) {
            std::abort();
        }
    }
    return 0;
}
