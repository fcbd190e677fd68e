// The --json forms of halvexctl's results: one JSON object per run on
// standard output, its members in a fixed order so that a script or a diff
// can rely on them. Written by hand: a few objects of strings, whole numbers
// and lists do not need a JSON library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config_compare.hpp"
#include "j1939/name.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::ctl {

// text as a JSON string: in quotes, with quotes, backslashes and control
// characters escaped. Bytes from 0x80 up pass unchanged (UTF-8).
[[nodiscard]] std::string json_string(std::string_view text);

// Members in the order they are added; each value is JSON text already.
class JsonObject {
public:
    JsonObject& add(std::string_view key, std::string value_json);
    JsonObject& add_text(std::string_view key, std::string_view text) { return add(key, json_string(text)); }
    JsonObject& add_number(std::string_view key, long long number) { return add(key, std::to_string(number)); }
    JsonObject& add_bool(std::string_view key, bool value) { return add(key, value ? "true" : "false"); }
    // other's members after these.
    JsonObject& append(const JsonObject& other);
    [[nodiscard]] std::string text() const;

private:
    std::vector<std::string> _members;
};

// items are JSON text already.
[[nodiscard]] std::string json_array(const std::vector<std::string>& items);

// The record as the configuration file holds it: file keys to member names,
// and the curve as [v_in_mv, fan_power_percent] pairs.
[[nodiscard]] std::string config_json(const protocol::MsgConfig& config);

// [{"key": ..., "expected": ..., "read": ...}, ...]; a point is a pair, a
// point that is not there null.
[[nodiscard]] std::string differences_json(const std::vector<ConfigDifference>& differences);

// {"address": 128, "name": "00008c0054a0f4a5", "manufacturer_code": 677,
// "function": 140, "identity_number": 62629}: the unit by the NAME it claimed
// on this link, its 64 bits as 16 hex digits; the NAME's members null when it
// claimed none.
[[nodiscard]] std::string controller_json(std::uint8_t address, const std::optional<j1939::Name>& name);

}  // namespace halvex::ctl
