/*
 * Compares two configurations and collects what differs: first the settings, in the order of the
 * settings table, then the curve points by index. Both sides are compared as text, so each
 * reported difference carries the very strings that failed to match. config_differences() turns
 * the same list into lines.
 */
#include "config_compare.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "protocol/record/settings_table.hpp"

namespace halvex::ctl {

namespace {

using protocol::ControlAnalogInCharacteristicPoint;

std::string point_text(const ControlAnalogInCharacteristicPoint& point) {
    return fmt::format("[{}, {}]", point.v_in_mv, point.fan_power_percent);
}

// An index past the end gives no value, not an error, so curves of unequal length can be walked
// with one index.
std::optional<std::string> point_at(const std::vector<ControlAnalogInCharacteristicPoint>& points, std::size_t i) {
    return i < points.size() ? std::optional(point_text(points[i])) : std::nullopt;
}

}  // namespace

std::string ConfigDifference::text() const {
    return fmt::format("{}: expected {}, read {}", key, expected.value_or("nothing"), read.value_or("nothing"));
}

std::vector<ConfigDifference> config_difference_list(const protocol::MsgConfig& expected,
                                                     const protocol::MsgConfig& read) {
    std::vector<ConfigDifference> differences;
    for (const protocol::SettingRow& setting : protocol::settings_table()) {
        const std::string_view wanted = setting.member_in(expected).name;
        const std::string_view found = setting.member_in(read).name;
        if (wanted != found) {
            differences.push_back({std::string(setting.key), std::string(wanted), std::string(found)});
        }
    }
    const auto& want_points = expected.control_analog_in_characteristic.points;
    const auto& read_points = read.control_analog_in_characteristic.points;
    // Runs to the end of the longer curve: with three points expected and two read, i = 2 sets a
    // point against no value, which text() shows as "read nothing". Points are paired by index
    // alone, so one inserted early shifts all later pairs.
    for (std::size_t i = 0; i < std::max(want_points.size(), read_points.size()); ++i) {
        auto want = point_at(want_points, i);
        auto got = point_at(read_points, i);
        if (want != got) {
            differences.push_back(
                {fmt::format("control_analog_in_characteristic[{}]", i), std::move(want), std::move(got), true});
        }
    }
    return differences;
}

std::vector<std::string> config_differences(const protocol::MsgConfig& expected, const protocol::MsgConfig& read) {
    std::vector<std::string> lines;
    for (const ConfigDifference& difference : config_difference_list(expected, read)) {
        lines.push_back(difference.text());
    }
    return lines;
}

}  // namespace halvex::ctl
