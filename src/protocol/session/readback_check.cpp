/*
 * Compares the record a write sent with the one read back, once for the verdict and once for the
 * text the user reads. Both walk the settings table, but the verdict counts only the VERDICT rows
 * and needs STATUS_OK, while the list of differences takes each row and the curve points as well.
 * A difference can therefore be listed although the verdict is a match.
 */
#include "protocol/session/readback_check.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "protocol/record/settings_table.hpp"

namespace halvex::protocol {

namespace {

constexpr std::uint32_t MV_PER_V = 1000;
// The curve editor works at 10 mV; a device value finer than that gets its
// third decimal so that two different values never read alike.
constexpr std::uint32_t EDITOR_STEP_MV = 10;

void note_setting(std::vector<std::string>& differences, const SettingRow& setting, const MsgConfig& written,
                  const MsgConfig& read) {
    // The bytes are compared first, so member_in, which throws InvalidValueError for a value that
    // is no member, runs only for a setting that differs.
    if (setting.value_in(written) != setting.value_in(read)) {
        differences.push_back(fmt::format("{}: wrote {}, read {}", setting.label, setting.member_in(written).text,
                                          setting.member_in(read).text));
    }
}

std::string point_text(const std::optional<ControlAnalogInCharacteristicPoint>& point) {
    if (!point) {
        return "no point";
    }
    const std::uint32_t mv = point->v_in_mv;
    // 5250 mV is a multiple of 10 and gives 5 and 250 / 10 = 25, so "5.25"; 5255 mV leaves 5 over
    // and gives "5.255". The zero padding makes 5050 mV read "5.05", not "5.5".
    const std::string volts = mv % EDITOR_STEP_MV == 0
                                  ? fmt::format("{}.{:02}", mv / MV_PER_V, (mv % MV_PER_V) / EDITOR_STEP_MV)
                                  : fmt::format("{}.{:03}", mv / MV_PER_V, mv % MV_PER_V);
    return fmt::format("{} V / {} %", volts, point->fan_power_percent);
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
    // The longer curve sets the count, so a point that only one side has is reported against "no
    // point": with 3 written and 2 read, i = 2 gives "Curve point 3".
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
    const auto& table = settings_table();
    return read.config_status == MsgConfigStatus::STATUS_OK &&
           std::all_of(table.begin(), table.end(), [&](const SettingRow& setting) {
               // A REPORTED_ONLY row passes whatever its bytes are.
               return setting.readback != ReadbackRole::VERDICT || setting.value_in(written) == setting.value_in(read);
           });
}

std::vector<std::string> readback_differences(const MsgConfig& written, const MsgConfig& read) {
    std::vector<std::string> differences;
    for (const SettingRow& setting : settings_table()) {
        note_setting(differences, setting, written, read);
    }
    note_points(differences, written.control_analog_in_characteristic, read.control_analog_in_characteristic);
    return differences;
}

// The entries hold commas of their own, so they are joined with semicolons.
std::string readback_warning(const std::vector<std::string>& differences) {
    // The session logs a warning only when this text is not empty.
    if (differences.empty()) {
        return {};
    }
    return fmt::format("Read-back differs from what was written: {}", fmt::join(differences, "; "));
}

// None for STATUS_OK: the session then puts a failed verdict down to the values and returns
// MISMATCH.
std::optional<std::string> readback_status_problem(const MsgConfig& read) {
    switch (read.config_status) {
        case MsgConfigStatus::STATUS_OK:
            return std::nullopt;
        case MsgConfigStatus::STATUS_BUSY:
            return "The read-back was answered with status 240: the device is busy";
        case MsgConfigStatus::STATUS_EINVAL:
            return "The read-back was answered with status 234: invalid settings";
        default:
            return fmt::format("The read-back was answered with status {}: an unknown error",
                               value_of(read.config_status));
    }
}

std::string unverified_write_text(std::string_view reason) {
    return fmt::format("Configuration written (status 0), but not verified: {}", reason);
}

}  // namespace halvex::protocol
