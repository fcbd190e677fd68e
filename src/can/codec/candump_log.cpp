/*
 * Turns frames into candump log lines and back. Parsing cuts a line at its first two blanks into
 * time, interface and frame text, gives each part to its own helper, and returns a record only if
 * all three pass. The helpers report bad text through an empty optional or false. Formatting makes
 * no such checks, so the caller answers for the ID and the interface name.
 */
#include "can/codec/candump_log.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace halvex::can {
namespace {

constexpr std::size_t STANDARD_ID_DIGITS = 3;
constexpr std::size_t EXTENDED_ID_DIGITS = 8;
constexpr std::uint32_t MAX_STANDARD_ID = 0x7FF;
constexpr std::uint32_t MAX_EXTENDED_ID = 0x1FFFFFFF;
constexpr std::uint8_t MAX_DLC = 8;
constexpr long long MICROS_PER_SECOND = 1'000'000;
// Ten digits of seconds reach the year 2286; beyond, a time is no wall-clock time.
constexpr long long MAX_SECONDS = 9'999'999'999;

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    return std::nullopt;
}

// Shifts in four bits per digit: "1A3" goes through 0x1 and 0x1A to 0x1A3. Empty text gives 0, and
// more than eight digits would push the first ones out, so callers settle the length beforehand.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
    std::uint32_t value = 0;
    for (const char c : digits) {
        const auto digit = hex_digit(c);
        if (!digit) {
            return std::nullopt;
        }
        value = (value << 4U) | *digit;
    }
    return value;
}

// "(seconds.micros)": the digits after the point are micro-seconds as candump writes them.
std::optional<double> parse_timestamp(std::string_view field) {
    if (field.size() < 3 || field.front() != '(' || field.back() != ')') {
        return std::nullopt;
    }
    field = field.substr(1, field.size() - 2);
    const auto point = field.find('.');
    if (point == std::string_view::npos || point == 0 || point + 1 == field.size()) {
        return std::nullopt;
    }
    long long seconds = 0;
    long long fraction = 0;
    const auto whole = field.substr(0, point);
    const auto part = field.substr(point + 1);
    // from_chars stops at the first character it cannot use, so its end must match the end of the
    // text. It accepts a leading minus, hence the tests for negative values.
    if (std::from_chars(whole.data(), whole.data() + whole.size(), seconds).ptr != whole.data() + whole.size() ||
        std::from_chars(part.data(), part.data() + part.size(), fraction).ptr != part.data() + part.size() ||
        seconds < 0 || seconds > MAX_SECONDS || fraction < 0 || part.size() > 9) {
        return std::nullopt;
    }
    // Scaled by the number of digits written: "(12.5)" gives 5 / 10 and so 12.5, while
    // "(12.000005)" gives 5 / 1000000.
    return static_cast<double>(seconds) + static_cast<double>(fraction) / std::pow(10.0, part.size());
}

// Linux names interfaces in at most 15 printable characters.
bool is_interface_name(std::string_view name) {
    constexpr std::size_t MAX_INTERFACE_NAME = 15;
    return !name.empty() && name.size() <= MAX_INTERFACE_NAME && std::all_of(name.begin(), name.end(), [](char c) {
        // Bytes above 0x7F fail either way: they are negative where char is signed and too large
        // where it is not.
        return c > ' ' && c < '\x7F' && c != '#' && c != '(' && c != ')';
    });
}

bool parse_data(std::string_view text, CanFrame& frame) {
    // R is no hex digit, so it cannot be mistaken for data. Alone, it leaves the DLC at 0.
    if (!text.empty() && (text.front() == 'R' || text.front() == 'r')) {
        frame.remote = true;
        if (text.size() == 1) {
            return true;
        }
        // Just one digit may follow: "R8" gives a DLC of 8, "R9" fails the range and "R12" the
        // length.
        const auto dlc = text.size() == 2 ? hex_digit(text[1]) : std::nullopt;
        if (!dlc || *dlc > MAX_DLC) {
            return false;
        }
        frame.dlc = static_cast<std::uint8_t>(*dlc);
        return true;
    }
    // Two digits make a byte, so "A5F4A0" gives a DLC of 3. An odd count or more than 16 digits
    // fails; empty text is a frame without data.
    if (text.size() % 2 != 0 || text.size() / 2 > MAX_DLC) {
        return false;
    }
    frame.dlc = static_cast<std::uint8_t>(text.size() / 2);
    for (std::size_t i = 0; i < frame.dlc; ++i) {
        const auto byte = hex_value(text.substr(2 * i, 2));
        if (!byte) {
            return false;
        }
        // Bytes past the DLC keep their initial zero, which matters because comparing frames
        // compares all eight.
        frame.data[i] = static_cast<std::uint8_t>(*byte);
    }
    return true;
}

std::optional<CanFrame> parse_frame(std::string_view text) {
    const auto hash = text.find('#');
    if (hash == std::string_view::npos || text.find('#', hash + 1) != std::string_view::npos) {
        return std::nullopt;  // no frame, or a CAN FD frame ("##")
    }
    const auto id_text = text.substr(0, hash);
    CanFrame frame;
    // The number of digits decides the format, not the value: "123" is standard, "00000123" is
    // extended, and both have the ID 0x123.
    frame.extended = id_text.size() == EXTENDED_ID_DIGITS;
    if (!frame.extended && id_text.size() != STANDARD_ID_DIGITS) {
        return std::nullopt;
    }
    const auto id = hex_value(id_text);
    if (!id || *id > (frame.extended ? MAX_EXTENDED_ID : MAX_STANDARD_ID)) {
        return std::nullopt;  // error frames carry a flag above the 29 bits
    }
    frame.id = *id;
    if (!parse_data(text.substr(hash + 1), frame)) {
        return std::nullopt;
    }
    return frame;
}

}  // namespace

std::string format_candump_line(const CanFrame& frame, double timestamp, std::string_view interface) {
    const double seconds = std::clamp(timestamp, 0.0, static_cast<double>(MAX_SECONDS));
    // Rounded as a single count of micro-seconds so that a carry reaches the seconds: 1.9999996
    // becomes 2000000 and is written as "(2.000000)".
    const auto micros = static_cast<long long>(std::llround(seconds * MICROS_PER_SECOND));
    std::string line = fmt::format("({}.{:06}) {} ", micros / MICROS_PER_SECOND, micros % MICROS_PER_SECOND, interface);
    line += frame.extended ? fmt::format("{:08X}#", frame.id) : fmt::format("{:03X}#", frame.id);
    if (frame.remote) {
        line += frame.dlc == 0 ? std::string("R") : fmt::format("R{}", frame.dlc);
        return line;
    }
    // The second bound keeps a DLC above 8 from reading past the array, as the frame is not
    // checked here.
    for (std::size_t i = 0; i < frame.dlc && i < frame.data.size(); ++i) {
        line += fmt::format("{:02X}", frame.data[i]);
    }
    return line;
}

std::optional<CandumpRecord> parse_candump_line(std::string_view line) {
    // Measured before the line end is cut off, so that counts towards the limit too.
    if (line.size() > MAX_CANDUMP_LINE) {
        return std::nullopt;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    const auto first_blank = line.find(' ');
    const auto second_blank = first_blank == std::string_view::npos ? first_blank : line.find(' ', first_blank + 1);
    if (second_blank == std::string_view::npos) {
        return std::nullopt;
    }
    const auto timestamp = parse_timestamp(line.substr(0, first_blank));
    const auto interface = line.substr(first_blank + 1, second_blank - first_blank - 1);
    // Newer candump versions may add a direction flag after the frame.
    auto frame_text = line.substr(second_blank + 1);
    // Without a further blank, find gives npos and substr keeps the whole rest.
    frame_text = frame_text.substr(0, frame_text.find(' '));
    const auto frame = parse_frame(frame_text);
    if (!timestamp || !is_interface_name(interface) || !frame) {
        return std::nullopt;
    }
    CandumpRecord record{*timestamp, std::string(interface), *frame};
    record.frame.timestamp = *timestamp;
    return record;
}

}  // namespace halvex::can
