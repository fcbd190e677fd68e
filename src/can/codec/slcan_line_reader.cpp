#include "can/codec/slcan_line_reader.hpp"

#include "can/codec/frame_check.hpp"

namespace halvex::can::slcan {
namespace {

constexpr std::size_t TIMESTAMP_DIGITS = 4;

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Parses digits as hex; nullopt if any is not a hex digit.
std::optional<std::uint32_t> parse_hex(std::string_view digits) {
    std::uint32_t value = 0;
    for (char c : digits) {
        const int nibble = hex_value(c);
        if (nibble < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(nibble);
    }
    return value;
}

bool is_frame_letter(char c) { return c == 't' || c == 'T' || c == 'r' || c == 'R'; }

// Lines begin with a printable character; anything else between lines is noise.
bool can_start_line(char c) { return c > ' ' && c < '\x7F'; }

bool parse_data(std::string_view digits, CanFrame& frame) {
    for (std::uint8_t i = 0; i < frame.dlc; ++i) {
        const auto byte = parse_hex(digits.substr(std::size_t{2} * i, 2));
        if (!byte) {
            return false;
        }
        frame.data[i] = static_cast<std::uint8_t>(*byte);
    }
    return true;
}

}  // namespace

std::optional<CanFrame> parse_frame_line(std::string_view line) {
    if (line.empty() || !is_frame_letter(line[0])) {
        return std::nullopt;
    }
    CanFrame frame;
    frame.extended = line[0] == 'T' || line[0] == 'R';
    frame.remote = line[0] == 'r' || line[0] == 'R';
    const std::size_t id_digits = frame.extended ? 8 : 3;
    if (line.size() < 1 + id_digits + 1) {
        return std::nullopt;
    }
    const auto id = parse_hex(line.substr(1, id_digits));
    if (!id || *id > (frame.extended ? MAX_EXTENDED_ID : MAX_STANDARD_ID)) {
        return std::nullopt;
    }
    frame.id = *id;
    const char dlc = line[1 + id_digits];
    if (dlc < '0' || dlc > '0' + MAX_DLC) {
        return std::nullopt;
    }
    frame.dlc = static_cast<std::uint8_t>(dlc - '0');
    const std::size_t data_digits = frame.remote ? 0 : 2U * frame.dlc;
    const std::size_t body = 2 + id_digits + data_digits;
    if (line.size() < body) {
        return std::nullopt;
    }
    const std::size_t suffix = line.size() - body;
    if ((suffix != 0 && suffix != TIMESTAMP_DIGITS) || !parse_hex(line.substr(body))) {
        return std::nullopt;
    }
    if (!frame.remote && !parse_data(line.substr(2 + id_digits, data_digits), frame)) {
        return std::nullopt;
    }
    return frame;
}

void LineReader::feed(std::string_view chunk, std::vector<Reply>& replies) {
    for (char byte : chunk) {
        if (byte == BEL) {
            // A reply on its own; a partial line around it stays intact.
            ++_counts.errors;
            replies.push_back(Reply{ReplyKind::ERROR_REPLY, {}});
        } else if (byte == CR || byte == LF) {
            end_line(byte, replies);
        } else {
            take_byte(byte);
        }
    }
}

void LineReader::take_byte(char byte) {
    if (_discarding || _length == _line.size()) {
        if (!_discarding) {
            ++_counts.dropped_lines;
            _discarding = true;
            _length = 0;
        }
        // A frame letter may begin a valid line right after a broken one.
        if (!is_frame_letter(byte)) {
            ++_counts.stray_bytes;
            return;
        }
        _discarding = false;
    } else if (_length == 0 && !can_start_line(byte)) {
        ++_counts.stray_bytes;
        return;
    }
    _line[_length++] = byte;
}

void LineReader::end_line(char line_end, std::vector<Reply>& replies) {
    if (_discarding) {
        _discarding = false;
    } else if (_length > 0) {
        interpret_line(std::string_view(_line.data(), _length), replies);
    } else if (line_end == CR) {
        // An empty line ended by CR acknowledges a command; a lone LF is only
        // the second half of a CR LF line end.
        ++_counts.acks;
        replies.push_back(Reply{ReplyKind::ACK, {}});
    }
    _length = 0;
}

void LineReader::interpret_line(std::string_view line, std::vector<Reply>& replies) {
    if (line == "z" || line == "Z") {
        ++_counts.transmit_acks;
        replies.push_back(Reply{ReplyKind::TRANSMIT_ACK, {}});
        return;
    }
    auto frame = parse_frame_line(line);
    if (!frame) {
        // Frame letters are not hex digits, so a valid frame whose line began
        // with noise (or with a line that lost its end) starts at the last one.
        const std::size_t last_letter = line.find_last_of("tTrR");
        if (last_letter != std::string_view::npos && last_letter > 0) {
            frame = parse_frame_line(line.substr(last_letter));
        }
        ++_counts.dropped_lines;
    }
    if (frame) {
        ++_counts.frames;
        replies.push_back(Reply{ReplyKind::FRAME, *frame});
    }
}

}  // namespace halvex::can::slcan
