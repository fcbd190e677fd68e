// The fan controller's configuration record and the settings message that
// carries it on the bus (proprietary J1939 parameter group 130817).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/record/control_enums.hpp"
#include "protocol/record/enum_format.hpp"
#include "protocol/record/enum_traits.hpp"

namespace halvex::protocol {

// Wider than the 16 bits on the wire so that a value the message cannot carry
// is caught when encoding instead of being silently truncated.
struct ControlAnalogInCharacteristicPoint {
    std::uint32_t v_in_mv = 0;
    std::uint32_t fan_power_percent = 0;

    friend bool operator==(const ControlAnalogInCharacteristicPoint&,
                           const ControlAnalogInCharacteristicPoint&) = default;
};

// Sensor input voltage to fan power. The points are kept exactly as given:
// nothing here sorts, checks or limits them.
class ControlAnalogInCharacteristic {
public:
    // The straight line from (0 mV, 0 %) to (5000 mV, 100 %) in five points.
    ControlAnalogInCharacteristic();
    explicit ControlAnalogInCharacteristic(std::vector<ControlAnalogInCharacteristicPoint> points);

    std::vector<ControlAnalogInCharacteristicPoint> points;

    friend bool operator==(const ControlAnalogInCharacteristic&, const ControlAnalogInCharacteristic&) = default;
};

// The enumerated settings of a MsgConfig, one byte each in the message.
inline constexpr std::size_t SETTING_COUNT = 8;

// One configuration: what the controller reported (with its status) or what
// is to be written (always STATUS_OK). Built by field name,
//   MsgConfig{.control_motor_type = ControlMotorType::BLDC, .control_fuse_setting = ControlFuseSetting::AMPS_20_4}
// where a field left out holds its byte 0 (the curve its default points):
// what a reader starts from before it sets each setting from the settings
// table, so that a new setting changes no record built elsewhere.
struct MsgConfig {
    MsgConfigStatus config_status{};
    ControlMotorType control_motor_type{};
    ControlInput control_input{};
    ControlTemperaturePreset control_temp_preset{};
    ControlFuseSetting control_fuse_setting{};
    ControlBldcSetting control_bldc_1_setting{};
    ControlBldcSetting control_bldc_2_setting{};
    ControlRelaySetting control_relay_setting{};
    ControlPwmInPolarity control_pwm_in_polarity{};
    ControlAnalogInCharacteristic control_analog_in_characteristic{};

    friend bool operator==(const MsgConfig&, const MsgConfig&) = default;
};

// Converts between a MsgConfig and the settings message payload:
//   0-1 definer tag (LE), 2 settings group, 3 status, 4-11 the eight settings
//   (each at its row's payload_offset), 12 + 4i point i input voltage in mV
//   (LE16), 14 + 4i point i fan power in % (LE16).
// Construction only stores; serialize() fills data, parse() fills config.
class CanSettingsMsg {
public:
    static constexpr std::uint32_t PGN = 130817;  // 0x1FF01, PDU format 0xFF: to all nodes
    static constexpr std::size_t ANALOG_IN_POINTS = 5;
    static constexpr std::size_t HEADER_SIZE = 4;
    static constexpr std::size_t CFG_ANALOG_POINTS_OFFSET = SETTING_COUNT;  // inside the configuration block
    static constexpr std::size_t CFG_ANALOG_POINT_SIZE = 4;
    static constexpr std::size_t CONFIG_SIZE = CFG_ANALOG_POINTS_OFFSET + ANALOG_IN_POINTS * CFG_ANALOG_POINT_SIZE;
    static constexpr std::size_t DATA_LENGTH = HEADER_SIZE + CONFIG_SIZE;
    static constexpr std::uint16_t DEFINER_TAG = 42611;  // 0xA673
    static constexpr std::uint8_t SETTINGS_GROUP_FAN_CONTROLLER = 0;
    // The definer tag and the settings group come before it; the settings
    // follow it, each at the byte its row of the settings table gives.
    static constexpr std::size_t STATUS_OFFSET = 3;

    // InvalidValueError "config or data must be provided." when neither is.
    CanSettingsMsg(std::optional<MsgConfig> config, std::vector<std::uint8_t> data);
    explicit CanSettingsMsg(MsgConfig config);
    explicit CanSettingsMsg(std::vector<std::uint8_t> data);

    // data := the payload encoding config. InvalidValueError without a record
    // or when a point value does not fit in 16 bits; data is then unchanged.
    void serialize();

    // config := the record decoded from data. The first failure ends the parse
    // and leaves config unchanged: OutOfRangeError when the payload ends before
    // the status or a setting, InvalidValueError for a byte that is not a value
    // of its enumeration. The definer tag, the settings group and the length
    // are not checked; missing point bytes read as 0, bytes after 31 are ignored.
    void parse();

    // The status byte of a payload, as the controller answers a write: none
    // when the payload is too short to hold one. The byte is not checked
    // against MsgConfigStatus, since any number is an answer.
    [[nodiscard]] static std::optional<std::uint8_t> status_of(std::span<const std::uint8_t> payload) noexcept;
    // Whether the payload begins with our definer tag and the fan
    // controller's settings group; false when it ends before them.
    [[nodiscard]] static bool is_fan_controller_group(std::span<const std::uint8_t> payload) noexcept;

    std::optional<MsgConfig> config;
    std::vector<std::uint8_t> data;
};

}  // namespace halvex::protocol
