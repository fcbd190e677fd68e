// The SLCAN line reader on arbitrary bytes: it must never crash, only yield
// frames that a bus can carry, count every BEL, and read the same stream the
// same way however it is split into chunks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "can/codec/frame_check.hpp"
#include "can/codec/slcan_codec.hpp"
#include "can/codec/slcan_line_reader.hpp"

namespace {

using halvex::can::CanFrame;
using namespace halvex::can::slcan;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check_frame_reply(const CanFrame& frame) {
    require(frame.dlc <= halvex::can::MAX_DLC);
    require(frame.id <= (frame.extended ? halvex::can::MAX_EXTENDED_ID : halvex::can::MAX_STANDARD_ID));
    for (std::size_t i = frame.remote ? 0 : frame.dlc; i < frame.data.size(); ++i) {
        require(frame.data[i] == 0);
    }
    // What we read, we can write back, and it reads the same.
    std::string line = encode_frame(frame);
    line.pop_back();
    const auto again = parse_frame_line(line);
    require(again.has_value() && *again == frame);
}

bool same_replies(const std::vector<Reply>& a, const std::vector<Reply>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || !(a[i].frame == b[i].frame)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    LineReader whole;
    std::vector<Reply> replies;
    whole.feed(input, replies);

    std::size_t bells = 0;
    std::size_t frames = 0;
    for (const auto& reply : replies) {
        bells += reply.kind == ReplyKind::ERROR_REPLY ? 1 : 0;
        if (reply.kind == ReplyKind::FRAME) {
            ++frames;
            check_frame_reply(reply.frame);
        }
    }
    require(bells == static_cast<std::size_t>(std::count(input.begin(), input.end(), BEL)));
    require(whole.counts().errors == bells && whole.counts().frames == frames);

    // Chunk sizes taken from the input itself, so the fuzzer explores splits.
    LineReader chunked;
    std::vector<Reply> chunked_replies;
    std::size_t at = 0;
    for (std::size_t i = 0; at < size; ++i) {
        const std::size_t chunk = 1 + data[i % size] % 17;
        chunked.feed(input.substr(at, chunk), chunked_replies);
        at += chunk;
    }
    require(same_replies(replies, chunked_replies));
    return 0;
}
