// The settings record that the simulated controller holds at start and that
// EXAMPLE_CONFIG_FILE describes, for tests that need one ordinary record, and
// one unlike it, for a write that changes every setting. A test that needs
// either with a field changed copies it and sets that field by name.
#pragma once

#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::testing {

inline protocol::MsgConfig example_record() {
    using namespace protocol;
    return {.config_status = MsgConfigStatus::STATUS_OK,
            .control_motor_type = ControlMotorType::BLDC,
            .control_input = ControlInput::ANALOG_CHANNEL,
            .control_temp_preset = ControlTemperaturePreset::TEMP_120_170,
            .control_fuse_setting = ControlFuseSetting::AMPS_20_4,
            .control_bldc_1_setting = ControlBldcSetting::ON_POLARITY_NORMAL,
            .control_bldc_2_setting = ControlBldcSetting::OFF,
            .control_relay_setting = ControlRelaySetting::DRIVE_POSITIVE,
            .control_pwm_in_polarity = ControlPwmInPolarity::NORMAL,
            .control_analog_in_characteristic = ControlAnalogInCharacteristic()};
}

// Every setting at another member than the example's; the default curve.
inline protocol::MsgConfig record_unlike_example() {
    using namespace protocol;
    return {.config_status = MsgConfigStatus::STATUS_OK,
            .control_motor_type = ControlMotorType::DC,
            .control_input = ControlInput::PWM,
            .control_temp_preset = ControlTemperaturePreset::TEMP_140_190,
            .control_fuse_setting = ControlFuseSetting::AMPS_30_1,
            .control_bldc_1_setting = ControlBldcSetting::OFF,
            .control_bldc_2_setting = ControlBldcSetting::ON_POLARITY_INVERTED,
            .control_relay_setting = ControlRelaySetting::DRIVE_NEGATIVE,
            .control_pwm_in_polarity = ControlPwmInPolarity::INVERTED,
            .control_analog_in_characteristic = ControlAnalogInCharacteristic()};
}

}  // namespace halvex::testing
