#include "config_compare.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "protocol/display_texts.hpp"

namespace halvex::ctl {

namespace {

using protocol::ControlAnalogInCharacteristicPoint;

std::string point_text(const ControlAnalogInCharacteristicPoint& point) {
    return fmt::format("[{}, {}]", point.v_in_mv, point.fan_power_percent);
}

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
    const auto wanted = protocol::setting_member_names(expected);
    const auto found = protocol::setting_member_names(read);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] != found[i]) {
            differences.push_back(
                {std::string(protocol::CONFIG_FILE_SETTING_KEYS[i]), std::string(wanted[i]), std::string(found[i])});
        }
    }
    const auto& want_points = expected.control_analog_in_characteristic.points;
    const auto& read_points = read.control_analog_in_characteristic.points;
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

protocol::SettingComments setting_comments(const protocol::MsgConfig& config) {
    using namespace protocol;
    return {
        std::string(name_of(config.control_motor_type)),
        std::string(display_text<ControlInput>(CONTROL_INPUT_DISPLAY, config.control_input)),
        temperature_text(config.control_temp_preset),
        fuse_text(config.control_fuse_setting),
        std::string(display_text<ControlBldcSetting>(BLDC_SETTING_DISPLAY, config.control_bldc_1_setting)),
        std::string(display_text<ControlBldcSetting>(BLDC_SETTING_DISPLAY, config.control_bldc_2_setting)),
        std::string(display_text<ControlRelaySetting>(RELAY_SETTING_DISPLAY, config.control_relay_setting)),
        std::string(display_text<ControlPwmInPolarity>(PWM_IN_POLARITY_DISPLAY, config.control_pwm_in_polarity)),
    };
}

}  // namespace halvex::ctl
