// The SLCAN adapter's reply tracker, fed with any mix of bytes the host
// writes and replies the adapter gives: each reply answers at most one
// command, in the order they were written, and an adapter that answers more
// than it was asked gets none. Nothing crashes and memory stays small
// whatever the counts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "can/codec/slcan_reply_tracker.hpp"
#include "support/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvex;
    fuzz::FuzzInput input(data, size);
    can::slcan::ReplyTracker tracker;
    std::uint64_t commands = 0;
    std::uint64_t answered = 0;
    while (!input.done()) {
        const std::uint8_t step = input.byte();
        if ((step & 0x80U) != 0) {
            // Bytes to the adapter: a run of the lines the host sends.
            const auto bytes = input.bytes(step & 0x3FU);
            const std::string text(bytes.begin(), bytes.end());
            for (const char c : text) {
                commands += c == '\r' ? 1 : 0;
            }
            tracker.sent(text);
        } else if (tracker.answered()) {
            ++answered;
        }
    }
    fuzz::require(answered <= commands);
    return 0;
}
