/*
 * Plays a serial-line CAN adapter in memory: host bytes enter through feed, which gathers them
 * into CR-terminated commands and passes those of acceptable length to execute. Frame commands go
 * on to transmit_frame, which decodes them with parse_host_frame, while execute_setup changes the
 * channel state that decides which later commands are accepted. In the other direction
 * frame_to_host turns a bus frame into text. Apart from the constructor, the public methods take
 * _lock, which is not recursive, so the private helpers rely on their caller holding it and must
 * not lock again.
 */
#include "slcan_adapter.hpp"

#include <cmath>

#include <fmt/format.h>

namespace halvex::sim {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char BEL = '\x07';
// Timestamps count within one minute: 59999 is followed by 0, so the largest value is EA5F in hex
// and fits four digits.
constexpr unsigned TIMESTAMP_WRAP_MS = 60000;

// Eight digits are the most that fit in 32 bits, so a longer string is refused before value could
// overflow. Signs, spaces and a 0x prefix fail as non-digits; both letter cases pass.
std::optional<std::uint32_t> parse_hex(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

// Expects the command without its CR. The letter fixes the ID width and the DLC digit then fixes
// the exact length: t1232AABB has 3 ID digits and DLC 2, so it must be 2 + 3 + 4 = 9 characters
// long.
std::optional<can::CanFrame> parse_host_frame(std::string_view command) {
    if (command.empty()) {
        return std::nullopt;
    }
    const char kind = command.front();
    const bool extended = kind == 'T' || kind == 'R';
    const bool remote = kind == 'r' || kind == 'R';
    if (kind != 't' && kind != 'T' && kind != 'r' && kind != 'R') {
        return std::nullopt;
    }
    const std::size_t id_digits = extended ? 8 : 3;
    // Letter, ID and DLC digit must all be present before substr slices them, as substr throws
    // when its start lies past the end.
    if (command.size() < 1 + id_digits + 1) {
        return std::nullopt;
    }
    const auto id = parse_hex(command.substr(1, id_digits));
    const auto dlc = parse_hex(command.substr(1 + id_digits, 1));
    // The digits can express more than a frame allows: three reach FFF while an 11-bit ID ends at
    // 7FF, and the DLC digit may be 9 to F.
    if (!id || !dlc || *dlc > 8 || *id > (extended ? 0x1FFFFFFFU : 0x7FFU)) {
        return std::nullopt;
    }
    // A remote frame states a DLC but carries no data, so r1232 is complete at five characters.
    const std::size_t data_digits = remote ? 0 : 2 * *dlc;
    if (command.size() != 2 + id_digits + data_digits) {
        return std::nullopt;
    }
    can::CanFrame frame;
    frame.id = *id;
    frame.extended = extended;
    frame.remote = remote;
    frame.dlc = static_cast<std::uint8_t>(*dlc);
    for (std::size_t i = 0; i < data_digits / 2; ++i) {
        const auto byte = parse_hex(command.substr(2 + id_digits + 2 * i, 2));
        if (!byte) {
            return std::nullopt;
        }
        frame.data[i] = static_cast<std::uint8_t>(*byte);
    }
    return frame;
}

std::string format_adapter_frame(const can::CanFrame& frame, std::optional<unsigned> timestamp_ms) {
    const char kind = frame.extended ? (frame.remote ? 'R' : 'T') : (frame.remote ? 'r' : 't');
    std::string text = frame.extended ? fmt::format("{}{:08X}{:X}", kind, frame.id, frame.dlc)
                                      : fmt::format("{}{:03X}{:X}", kind, frame.id, frame.dlc);
    if (!frame.remote) {
        for (std::size_t i = 0; i < frame.dlc && i < frame.data.size(); ++i) {
            text += fmt::format("{:02X}", frame.data[i]);
        }
    }
    if (timestamp_ms) {
        // The modulo holds the field to four digits: 61234 becomes 1234, written 04D2.
        text += fmt::format("{:04X}", *timestamp_ms % TIMESTAMP_WRAP_MS);
    }
    text += CR;
    return text;
}

SlcanAdapter::SlcanAdapter(AdapterSettings settings) : _settings(settings) {}

std::string SlcanAdapter::feed(std::string_view bytes, std::vector<can::CanFrame>& transmit) {
    std::scoped_lock lock(_lock);
    std::string answers;
    for (const char c : bytes) {
        // Skipped wherever it appears, so a host that ends its lines with CR LF does not put an LF
        // at the start of the next command.
        if (c == LF) {
            continue;
        }
        if (c != CR) {
            // The character after the 64th drops what was gathered. _discarding then holds until
            // the CR, so the tail is not run as a command of its own and the whole line gets one
            // error.
            if (_line.size() >= MAX_COMMAND_LENGTH) {
                _discarding = true;
                _line.clear();
            }
            if (!_discarding) {
                // _line outlives the call, so a command split over several calls is completed by a
                // later one.
                _line += c;
            }
            continue;
        }
        answers += _discarding ? error() : execute(_line, transmit);
        _discarding = false;
        _line.clear();
    }
    return answers;
}

std::string SlcanAdapter::execute(std::string_view command, std::vector<can::CanFrame>& transmit) {
    // A bare CR counts as a command that worked.
    if (command.empty()) {
        return ok();
    }
    switch (command.front()) {
        case 't':
        case 'T':
        case 'r':
        case 'R':
            return transmit_frame(command, transmit);
        case 'V':
            // Query replies are returned whatever the acknowledgement style; only a malformed
            // query goes through error().
            return command.size() == 1 ? std::string("V1013\r") : error();
        case 'N':
            return command.size() == 1 ? std::string("NSIM1\r") : error();
        case 'F':
            return command.size() == 1 && _open ? std::string("F00\r") : error();
        default:
            return execute_setup(command);
    }
}

// Commands that change the channel's set-up; LAWICEL allows most of them only
// while the channel is closed.
std::string SlcanAdapter::execute_setup(std::string_view command) {
    const char op = command.front();
    // Tested before the other set-up rules and answered with BEL directly, because error() returns
    // nothing under AckStyle::NONE.
    if (op == _settings.refused_command) {
        return std::string(1, BEL);
    }
    if (op == 'C' && command.size() == 1) {
        if (!_open) {
            return error();
        }
        _open = false;
        return ok();
    }
    if ((op == 'O' || op == 'L') && command.size() == 1) {
        // Opening needs an earlier S command. The code survives closing, so a reopened channel
        // does not need it again.
        if (_open || !_bitrate_code) {
            return error();
        }
        _open = true;
        // Set on every open, so an earlier L does not leave a channel reopened with O unable to
        // transmit.
        _listen_only = op == 'L';
        return ok();
    }
    if (op == 'S' && command.size() == 2 && command[1] >= '0' && command[1] <= '8' && !_open) {
        _bitrate_code = command[1] - '0';
        return ok();
    }
    if (op == 'Z' && command.size() == 2 && (command[1] == '0' || command[1] == '1') && !_open) {
        _settings.timestamps = command[1] == '1';
        return ok();
    }
    if ((op == 'M' || op == 'm') && command.size() == 9 && parse_hex(command.substr(1)) && !_open) {
        return ok();  // acceptance filters: this adapter passes every frame
    }
    return error();
}

std::string SlcanAdapter::transmit_frame(std::string_view command, std::vector<can::CanFrame>& transmit) {
    const auto frame = parse_host_frame(command);
    // A refused frame never reaches transmit, whether it is malformed or the channel's state
    // forbids sending.
    if (!frame || !_open || _listen_only || _settings.bus_off) {
        return error();
    }
    transmit.push_back(*frame);
    if (_settings.ack == AckStyle::CR_WITH_Z) {
        return frame->extended ? "Z\r" : "z\r";
    }
    return ok();
}

std::string SlcanAdapter::ok() const { return _settings.ack == AckStyle::NONE ? std::string() : std::string(1, CR); }

std::string SlcanAdapter::error() const {
    return _settings.ack == AckStyle::NONE ? std::string() : std::string(1, BEL);
}

std::optional<std::string> SlcanAdapter::frame_to_host(const can::CanFrame& frame) const {
    std::scoped_lock lock(_lock);
    if (!_open) {
        return std::nullopt;
    }
    std::optional<unsigned> stamp;
    if (_settings.timestamps) {
        // The frame's time is in seconds. The wrap is done in floating point before the cast,
        // since a large millisecond count may not fit in unsigned: 75.2504 s gives 75250 ms, then
        // 15250, sent as 3B92.
        const double ms = std::floor(frame.timestamp * 1000.0);
        stamp = static_cast<unsigned>(std::fmod(ms, TIMESTAMP_WRAP_MS));
    }
    return format_adapter_frame(frame, stamp);
}

bool SlcanAdapter::is_open() const {
    std::scoped_lock lock(_lock);
    return _open;
}

std::optional<int> SlcanAdapter::bitrate_code() const {
    std::scoped_lock lock(_lock);
    return _bitrate_code;
}

// Dropping the partial line keeps a leftover fragment from being joined to the first command after
// the port is used again.
void SlcanAdapter::close_channel() {
    std::scoped_lock lock(_lock);
    _open = false;
    _line.clear();
    _discarding = false;
}

}  // namespace halvex::sim
