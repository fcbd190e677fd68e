// Reads what an SLCAN adapter sends, from byte chunks of any size.
//
// Real adapters differ: some acknowledge every command with CR, some send
// nothing; transmit acknowledgements ('z'/'Z') may or may not come; frames may
// carry a 4-digit timestamp; some end lines with CR LF. Errors are a lone BEL.
// The reader accepts all of these, keeps a partial line across chunks, drops
// malformed lines and stray bytes without losing the frames around them, and
// never holds more than one line's worth of bytes. Plain C++, no I/O, no clock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "can/codec/can_frame.hpp"
#include "can/codec/slcan_codec.hpp"

namespace halvex::can::slcan {

enum class ReplyKind {
    FRAME,         // a received frame (timestamp left 0: the bus stamps it)
    ACK,           // CR on its own: a command was taken
    TRANSMIT_ACK,  // 'z' or 'Z': a frame was sent
    ERROR_REPLY,   // BEL: a command was refused
};

struct Reply {
    ReplyKind kind = ReplyKind::ACK;
    CanFrame frame{};
};

struct ReaderCounts {
    std::uint64_t frames = 0;
    std::uint64_t acks = 0;
    std::uint64_t transmit_acks = 0;
    std::uint64_t errors = 0;         // BEL replies
    std::uint64_t dropped_lines = 0;  // malformed or overlong lines
    std::uint64_t stray_bytes = 0;    // bytes outside any line
};

// A complete frame line without its line end; nullopt unless it is exactly a
// frame (letter, ID in range, DLC 0..8, its data, optionally 4 timestamp digits).
std::optional<CanFrame> parse_frame_line(std::string_view line);

class LineReader {
public:
    // Appends to replies what this chunk completes, in order.
    void feed(std::string_view chunk, std::vector<Reply>& replies);

    [[nodiscard]] const ReaderCounts& counts() const { return _counts; }

private:
    void take_byte(char byte);
    void end_line(char line_end, std::vector<Reply>& replies);
    void interpret_line(std::string_view line, std::vector<Reply>& replies);

    std::array<char, MAX_LINE_LENGTH> _line{};
    std::size_t _length = 0;
    bool _discarding = false;  // inside an overlong line, until its end or the next frame
    ReaderCounts _counts;
};

}  // namespace halvex::can::slcan
