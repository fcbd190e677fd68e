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

std::string point_or_none(const std::vector<ControlAnalogInCharacteristicPoint>& points, std::size_t i) {
    return i < points.size() ? point_text(points[i]) : "nothing";
}

}  // namespace

std::vector<std::string> config_differences(const protocol::MsgConfig& expected, const protocol::MsgConfig& read) {
    std::vector<std::string> differences;
    const auto wanted = protocol::setting_member_names(expected);
    const auto found = protocol::setting_member_names(read);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] != found[i]) {
            differences.push_back(
                fmt::format("{}: expected {}, read {}", protocol::CONFIG_FILE_SETTING_KEYS[i], wanted[i], found[i]));
        }
    }
    const auto& want_points = expected.control_analog_in_characteristic.points;
    const auto& read_points = read.control_analog_in_characteristic.points;
    for (std::size_t i = 0; i < std::max(want_points.size(), read_points.size()); ++i) {
        const std::string want_text = point_or_none(want_points, i);
        const std::string read_text = point_or_none(read_points, i);
        if (want_text != read_text) {
            differences.push_back(
                fmt::format("control_analog_in_characteristic[{}]: expected {}, read {}", i, want_text, read_text));
        }
    }
    return differences;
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
