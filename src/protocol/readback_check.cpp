#include "protocol/readback_check.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace halvex::protocol {

namespace {

template <typename E>
void note_setting(std::vector<std::string>& differences, const char* name, E written, E read) {
    if (written != read) {
        differences.push_back(fmt::format("{} (wrote {}, read {})", name, value_of(written), value_of(read)));
    }
}

std::string point_text(const std::optional<ControlAnalogInCharacteristicPoint>& point) {
    if (!point) {
        return "nothing";
    }
    return fmt::format("{} mV {} %", point->v_in_mv, point->fan_power_percent);
}

std::optional<ControlAnalogInCharacteristicPoint> point_at(
    const std::vector<ControlAnalogInCharacteristicPoint>& points, std::size_t index) {
    if (index < points.size()) {
        return points[index];
    }
    return std::nullopt;
}

void note_points(std::vector<std::string>& differences, const ControlAnalogInCharacteristic& written,
                 const ControlAnalogInCharacteristic& read) {
    const std::size_t count = std::max(written.points.size(), read.points.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto wrote = point_at(written.points, i);
        const auto got = point_at(read.points, i);
        if (wrote != got) {
            differences.push_back(
                fmt::format("curve point {} (wrote {}, read {})", i, point_text(wrote), point_text(got)));
        }
    }
}

}  // namespace

bool readback_matches(const MsgConfig& written, const MsgConfig& read) {
    return read.config_status == MsgConfigStatus::STATUS_OK && read.control_input == written.control_input &&
           read.control_motor_type == written.control_motor_type &&
           read.control_temp_preset == written.control_temp_preset &&
           read.control_fuse_setting == written.control_fuse_setting;
}

std::vector<std::string> readback_differences(const MsgConfig& written, const MsgConfig& read) {
    std::vector<std::string> differences;
    note_setting(differences, "BLDC 1 setting", written.control_bldc_1_setting, read.control_bldc_1_setting);
    note_setting(differences, "BLDC 2 setting", written.control_bldc_2_setting, read.control_bldc_2_setting);
    note_setting(differences, "relay setting", written.control_relay_setting, read.control_relay_setting);
    note_setting(differences, "PWM input polarity", written.control_pwm_in_polarity, read.control_pwm_in_polarity);
    note_points(differences, written.control_analog_in_characteristic, read.control_analog_in_characteristic);
    return differences;
}

std::string readback_warning(const std::vector<std::string>& differences) {
    if (differences.empty()) {
        return {};
    }
    return fmt::format("Read-back differs from what was written: {}", fmt::join(differences, ", "));
}

}  // namespace halvex::protocol
