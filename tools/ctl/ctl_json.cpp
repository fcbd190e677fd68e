/*
 * Builds halvexctl's JSON output by joining strings. Keys and texts go through json_string;
 * JsonObject stores each member as finished text and joins them only in text(). Values given to
 * add and items given to json_array are not checked, so callers must pass valid JSON. The
 * functions for configurations, differences and controllers are built from these parts.
 */
#include "ctl_json.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "protocol/config_file/config_file.hpp"

namespace halvex::ctl {

namespace {

std::string escaped(char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        default:
            return fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
    }
}

std::string point_json(const protocol::ControlAnalogInCharacteristicPoint& point) {
    return fmt::format("[{}, {}]", point.v_in_mv, point.fan_power_percent);
}

std::string value_json(const std::optional<std::string>& value, bool point) {
    if (!value) {
        return "null";
    }
    // A point's text is already a JSON pair and goes in as it is; quoting it would turn the array
    // into a string.
    return point ? *value : json_string(*value);
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as a control
        // character without the cast.
        const bool plain = static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
        json += plain ? std::string(1, c) : escaped(c);
    }
    return json + "\"";
}

JsonObject& JsonObject::add(std::string_view key, std::string value_json) {
    // Keys are not compared with earlier ones, so adding one twice writes it twice.
    _members.push_back(json_string(key) + ": " + std::move(value_json));
    return *this;
}

JsonObject& JsonObject::append(const JsonObject& other) {
    // other must be a different object, since a vector may not insert a range of its own elements.
    _members.insert(_members.end(), other._members.begin(), other._members.end());
    return *this;
}

// Without members this gives {}.
std::string JsonObject::text() const { return "{" + fmt::format("{}", fmt::join(_members, ", ")) + "}"; }

std::string json_array(const std::vector<std::string>& items) { return fmt::format("[{}]", fmt::join(items, ", ")); }

std::string config_json(const protocol::MsgConfig& config) {
    JsonObject object;
    object.add_text("format", protocol::CONFIG_FILE_FORMAT);
    // Members follow the settings table, so reordering its rows reorders the output.
    for (const protocol::SettingRow& setting : protocol::settings_table()) {
        object.add_text(setting.key, setting.member_in(config).name);
    }
    std::vector<std::string> points;
    for (const auto& point : config.control_analog_in_characteristic.points) {
        points.push_back(point_json(point));
    }
    object.add("control_analog_in_characteristic", json_array(points));
    return object.text();
}

std::string differences_json(const std::vector<ConfigDifference>& differences) {
    // Equal configurations give [], not null.
    std::vector<std::string> items;
    items.reserve(differences.size());
    for (const ConfigDifference& difference : differences) {
        items.push_back(JsonObject()
                            .add_text("key", difference.key)
                            .add("expected", value_json(difference.expected, difference.is_point))
                            .add("read", value_json(difference.read, difference.is_point))
                            .text());
    }
    return json_array(items);
}

std::string controller_json(std::uint8_t address, const std::optional<j1939::Name>& name) {
    JsonObject object;
    // add_number widens the address to long long, so 128 is printed as a number and not as a
    // character.
    object.add_number("address", address);
    if (!name) {
        // The keys stay present with null, so a script finds the same members either way.
        return object.add("name", "null")
            .add("manufacturer_code", "null")
            .add("function", "null")
            .add("identity_number", "null")
            .text();
    }
    // Written as text because many JSON readers hold numbers as doubles, which are exact only up
    // to 2^53; the padding keeps leading zeros.
    return object.add_text("name", fmt::format("{:016x}", name->value()))
        .add_number("manufacturer_code", name->manufacturer_code)
        .add_number("function", name->function)
        .add_number("identity_number", name->identity_number)
        .text();
}

}  // namespace halvex::ctl
