// The settings record that the simulated controller holds at start and that
// EXAMPLE_CONFIG_FILE describes, for tests that need one ordinary record.
#pragma once

#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::testing {

inline protocol::MsgConfig example_record() {
    using namespace protocol;
    return MsgConfig(MsgConfigStatus::STATUS_OK, ControlMotorType::BLDC, ControlInput::ANALOG_CHANNEL,
                     ControlTemperaturePreset::TEMP_120_170, ControlFuseSetting::AMPS_20_4,
                     ControlBldcSetting::ON_POLARITY_NORMAL, ControlBldcSetting::OFF,
                     ControlRelaySetting::DRIVE_POSITIVE, ControlPwmInPolarity::NORMAL,
                     ControlAnalogInCharacteristic());
}

}  // namespace halvex::testing
