#include "protocol/readback_check.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "protocol/display_texts.hpp"

namespace halvex::protocol {

namespace {

constexpr std::uint32_t MV_PER_V = 1000;
// The curve editor works at 10 mV; a device value finer than that gets its
// third decimal so that two different values never read alike.
constexpr std::uint32_t EDITOR_STEP_MV = 10;

template <typename E, std::size_t N>
void note_setting(std::vector<std::string>& differences, std::string_view label,
                  const std::array<DisplayEntry<E>, N>& table, E written, E read) {
    if (written != read) {
        differences.push_back(fmt::format("{}: wrote {}, read {}", label,
                                          display_text(std::span<const DisplayEntry<E>>(table), written),
                                          display_text(std::span<const DisplayEntry<E>>(table), read)));
    }
}

std::string point_text(const std::optional<ControlAnalogInCharacteristicPoint>& point) {
    if (!point) {
        return "no point";
    }
    const std::uint32_t mv = point->v_in_mv;
    // 3750 mV is a multiple of 10 and reads 3.75 (750 / 10 = 75), while 3755 mV reads 3.755. The
    // zero padding keeps 3050 mV at 3.05 instead of 3.5.
    const std::string volts = mv % EDITOR_STEP_MV == 0
                                  ? fmt::format("{}.{:02}", mv / MV_PER_V, (mv % MV_PER_V) / EDITOR_STEP_MV)
                                  : fmt::format("{}.{:03}", mv / MV_PER_V, mv % MV_PER_V);
    return fmt::format("{} V / {} %", volts, point->fan_power_percent);
}

// An index past the end gives nullopt, which lets lists of different lengths be walked together.
std::optional<ControlAnalogInCharacteristicPoint> point_at(
    const std::vector<ControlAnalogInCharacteristicPoint>& points, std::size_t index) {
    if (index < points.size()) {
        return points[index];
    }
    return std::nullopt;
}

void note_points(std::vector<std::string>& differences, const ControlAnalogInCharacteristic& written,
                 const ControlAnalogInCharacteristic& read) {
    // The longer list sets the count, so a point present on one side alone is reported against "no
    // point".
    const std::size_t count = std::max(written.points.size(), read.points.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto wrote = point_at(written.points, i);
        const auto got = point_at(read.points, i);
        if (wrote != got) {
            differences.push_back(
                fmt::format("Curve point {}: wrote {}, read {}", i + 1, point_text(wrote), point_text(got)));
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
    note_setting(differences, BLDC_1_LABEL, BLDC_SETTING_DISPLAY, written.control_bldc_1_setting,
                 read.control_bldc_1_setting);
    note_setting(differences, BLDC_2_LABEL, BLDC_SETTING_DISPLAY, written.control_bldc_2_setting,
                 read.control_bldc_2_setting);
    note_setting(differences, RELAY_LABEL, RELAY_SETTING_DISPLAY, written.control_relay_setting,
                 read.control_relay_setting);
    note_setting(differences, PWM_IN_POLARITY_LABEL, PWM_IN_POLARITY_DISPLAY, written.control_pwm_in_polarity,
                 read.control_pwm_in_polarity);
    note_points(differences, written.control_analog_in_characteristic, read.control_analog_in_characteristic);
    return differences;
}

// The entries hold commas of their own, so they are joined with semicolons.
std::string readback_warning(const std::vector<std::string>& differences) {
    if (differences.empty()) {
        return {};
    }
    return fmt::format("Read-back differs from what was written: {}", fmt::join(differences, "; "));
}

}  // namespace halvex::protocol
