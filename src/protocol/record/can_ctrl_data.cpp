#include "protocol/record/can_ctrl_data.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/errors.hpp"
#include "protocol/record/settings_table.hpp"

namespace halvex::protocol {

namespace {

using Payload = std::vector<std::uint8_t>;

// The bytes before the status: the definer tag (LE) and the settings group.
constexpr std::array<std::uint8_t, CanSettingsMsg::STATUS_OFFSET> FAN_CONTROLLER_GROUP{
    CanSettingsMsg::DEFINER_TAG & 0xFFU, CanSettingsMsg::DEFINER_TAG >> 8U,
    CanSettingsMsg::SETTINGS_GROUP_FAN_CONTROLLER};
constexpr std::size_t FIRST_POINT_OFFSET = CanSettingsMsg::HEADER_SIZE + CanSettingsMsg::CFG_ANALOG_POINTS_OFFSET;
constexpr std::uint32_t MAX_WIRE_VALUE = 0xFFFF;

static_assert(CanSettingsMsg::STATUS_OFFSET + 1 == CanSettingsMsg::HEADER_SIZE);

// The byte at offset, which the payload may end before; what names the field
// that byte carries.
std::uint8_t byte_at(const Payload& data, std::size_t offset, std::string_view what) {
    if (offset >= data.size()) {
        throw OutOfRangeError(fmt::format("Settings payload of {} bytes ends before the {} byte at offset {}.",
                                          data.size(), what, offset));
    }
    return data[offset];
}

// Little-endian 16-bit value of the bytes at [offset, offset + 2) that exist:
// an absent byte contributes nothing, so a pair cut after its first byte reads
// as that byte and an absent pair reads as 0.
std::uint32_t partial_le16_at(const Payload& data, std::size_t offset) {
    std::uint32_t value = 0;
    if (offset < data.size()) {
        value |= data[offset];
    }
    if (offset + 1 < data.size()) {
        value |= static_cast<std::uint32_t>(data[offset + 1]) << 8U;
    }
    return value;
}

void append_le16(Payload& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
    out.push_back(static_cast<std::uint8_t>((value >> 8U) & 0xFFU));
}

void append_point_field(Payload& out, std::size_t index, std::string_view field, std::uint32_t value) {
    if (value > MAX_WIRE_VALUE) {
        throw InvalidValueError(
            fmt::format("Characteristic point {} {} {} does not fit in 16 bits.", index, field, value));
    }
    append_le16(out, value);
}

Payload encode_header_and_settings(const MsgConfig& config) {
    Payload out(FAN_CONTROLLER_GROUP.begin(), FAN_CONTROLLER_GROUP.end());
    out.reserve(CanSettingsMsg::DATA_LENGTH);
    out.push_back(value_of(config.config_status));
    out.resize(FIRST_POINT_OFFSET);
    for (const SettingRow& setting : settings_table()) {
        out[setting.payload_offset] = setting.value_in(config);
    }
    return out;
}

ControlAnalogInCharacteristic decode_characteristic(const Payload& data) {
    std::vector<ControlAnalogInCharacteristicPoint> points;
    points.reserve(CanSettingsMsg::ANALOG_IN_POINTS);
    for (std::size_t i = 0; i < CanSettingsMsg::ANALOG_IN_POINTS; ++i) {
        const std::size_t offset = FIRST_POINT_OFFSET + i * CanSettingsMsg::CFG_ANALOG_POINT_SIZE;
        points.push_back({partial_le16_at(data, offset), partial_le16_at(data, offset + 2)});
    }
    return ControlAnalogInCharacteristic(std::move(points));
}

// The fields are read in payload order, so that the first byte that fails is
// the one reported; the record is assigned only once all have been read.
MsgConfig decode(const Payload& data) {
    MsgConfig config;
    config.config_status =
        from_value<MsgConfigStatus>(byte_at(data, CanSettingsMsg::STATUS_OFFSET, enum_name<MsgConfigStatus>()));
    for (const SettingRow& setting : settings_table()) {
        setting.store(config, byte_at(data, setting.payload_offset, setting.enumeration));
    }
    config.control_analog_in_characteristic = decode_characteristic(data);
    return config;
}

}  // namespace

ControlAnalogInCharacteristic::ControlAnalogInCharacteristic()
    : points{{0, 0}, {1250, 25}, {2500, 50}, {3750, 75}, {5000, 100}} {}

ControlAnalogInCharacteristic::ControlAnalogInCharacteristic(std::vector<ControlAnalogInCharacteristicPoint> points)
    : points(std::move(points)) {}

CanSettingsMsg::CanSettingsMsg(std::optional<MsgConfig> config, std::vector<std::uint8_t> data)
    : config(std::move(config)), data(std::move(data)) {
    if (!this->config && this->data.empty()) {
        throw InvalidValueError("config or data must be provided.");
    }
}

CanSettingsMsg::CanSettingsMsg(MsgConfig config) : CanSettingsMsg(std::optional(std::move(config)), {}) {}

CanSettingsMsg::CanSettingsMsg(std::vector<std::uint8_t> data) : CanSettingsMsg(std::nullopt, std::move(data)) {}

void CanSettingsMsg::serialize() {
    if (!config) {
        throw InvalidValueError("No configuration to encode.");
    }
    Payload out = encode_header_and_settings(*config);
    const auto& points = config->control_analog_in_characteristic.points;
    for (std::size_t i = 0; i < points.size(); ++i) {
        append_point_field(out, i, "v_in_mv", points[i].v_in_mv);
        append_point_field(out, i, "fan_power_percent", points[i].fan_power_percent);
    }
    data = std::move(out);
}

void CanSettingsMsg::parse() { config = decode(data); }

std::optional<std::uint8_t> CanSettingsMsg::status_of(std::span<const std::uint8_t> payload) noexcept {
    if (payload.size() <= STATUS_OFFSET) {
        return std::nullopt;
    }
    return payload[STATUS_OFFSET];
}

bool CanSettingsMsg::is_fan_controller_group(std::span<const std::uint8_t> payload) noexcept {
    return payload.size() >= FAN_CONTROLLER_GROUP.size() &&
           std::equal(FAN_CONTROLLER_GROUP.begin(), FAN_CONTROLLER_GROUP.end(), payload.begin());
}

}  // namespace halvex::protocol
