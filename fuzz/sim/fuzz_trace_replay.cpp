// The simulator's trace replayer on any text as a trace file: the frames it
// plays are the chosen source's, each after a delay within its bound, and a
// trace with none of them is refused with InvalidValueError naming it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/errors.hpp"
#include "j1939/can_id.hpp"
#include "support/fuzz_input.hpp"
#include "trace_replay.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvex;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t source = data[0];
    std::istringstream text(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    const auto records = sim::parse_trace(text);
    try {
        const auto stretches = sim::replay_stretches(records, source, "fuzz.log");
        std::size_t frames = 0;
        for (const sim::ReplayStretch& stretch : stretches) {
            for (const auto& [delay, frame] : stretch.frames) {
                fuzz::require(delay.count() >= 0);
                fuzz::require(delay.count() <= static_cast<long long>(sim::MAX_REPLAY_DELAY_S * 1e6));
                fuzz::require(frame.extended && j1939::CanId::decode(frame.id).source == source);
                ++frames;
            }
        }
        fuzz::require(frames > 0);
    } catch (const InvalidValueError& error) {
        fuzz::require(std::string(error.what()).find("fuzz.log") != std::string::npos);
    }
    return 0;
}
