// Reads arbitrary bytes as a configuration file. Properties checked on every
// input:
// - a refused file raises only ConfigFileError, with a place inside the text;
// - an accepted file holds five points within the file's limits, and the text
//   written for its record reads back to the same record;
// - the encoding makes no difference: whatever the bytes decode to is taken
//   or refused alike (same record, or same place and problem) as UTF-8 and as
//   UTF-16 with a byte order mark, in either byte order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/config_file/config_file.hpp"
#include "protocol/config_file/config_file_text.hpp"

namespace {

using namespace halvex::protocol;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check_limits(const MsgConfig& config) {
    const auto& points = config.control_analog_in_characteristic.points;
    require(points.size() == CanSettingsMsg::ANALOG_IN_POINTS);
    for (std::size_t i = 0; i < points.size(); ++i) {
        require(points[i].v_in_mv <= CONFIG_FILE_MAX_V_IN_MV);
        require(points[i].fan_power_percent <= CONFIG_FILE_MAX_FAN_POWER_PERCENT);
        require(i == 0 || points[i - 1].v_in_mv <= points[i].v_in_mv);
    }
    require(config.config_status == MsgConfigStatus::STATUS_OK);
}

struct Refusal {
    std::size_t line;
    std::size_t column;
    std::string problem;
    bool operator==(const Refusal&) const = default;
};

using Outcome = std::variant<MsgConfig, Refusal>;

Outcome outcome_of(std::string_view bytes) {
    try {
        return read_config_file(bytes, "fuzz.yaml");
    } catch (const ConfigFileError& error) {
        require(error.file() == "fuzz.yaml");
        require(error.line() >= 1 && error.column() >= 1);
        return Refusal{error.line(), error.column(), error.problem()};
    }
}

void append_unit(std::string& out, std::uint32_t unit, bool big_endian) {
    const char high = static_cast<char>(unit >> 8U);
    const char low = static_cast<char>(unit & 0xFFU);
    out += big_endian ? std::string{high, low} : std::string{low, high};
}

// utf8 is valid UTF-8 (decode_config_bytes made it).
std::string utf16_with_mark(std::string_view utf8, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? lead : lead & (0x7FU >> length);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6U) | (static_cast<unsigned char>(utf8[i + k]) & 0x3FU);
        }
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            append_unit(out, 0xD800 + (code >> 10U), big_endian);
            append_unit(out, 0xDC00 + (code & 0x3FFU), big_endian);
        } else {
            append_unit(out, code, big_endian);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Outcome outcome = outcome_of(bytes);
    if (const auto* config = std::get_if<MsgConfig>(&outcome)) {
        check_limits(*config);
        const std::string written = write_config_file(*config, {"a", "b", "c", "d", "e", "f", "g", "h"});
        require(read_config_file(written, "written.yaml") == *config);
    }
    std::string text;
    try {
        text = decode_config_bytes(bytes, "fuzz.yaml");
    } catch (const ConfigFileError&) {
        require(std::holds_alternative<Refusal>(outcome));
        return 0;
    }
    // A second byte order mark after the first is a character of the text in
    // UTF-16 but another mark to strip in UTF-8; such files are not compared.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return 0;
    }
    const Outcome as_utf8 = outcome_of(text);
    require(outcome_of(utf16_with_mark(text, false)) == as_utf8);
    require(outcome_of(utf16_with_mark(text, true)) == as_utf8);
    return 0;
}
