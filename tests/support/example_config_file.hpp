// The configuration file in its documented layout, holding what the
// simulated controller holds at start.
#pragma once

#include <string>

namespace halvex::testing {

inline const std::string EXAMPLE_CONFIG_FILE = R"(format: halvex-config 1
control_motor_type: BLDC
control_input: ANALOG_CHANNEL
control_temp_preset: TEMP_120_170
control_fuse_setting: AMPS_20_4
control_bldc_1_setting: ON_POLARITY_NORMAL
control_bldc_2_setting: OFF
control_relay_setting: DRIVE_POSITIVE
control_pwm_in_polarity: NORMAL
control_analog_in_characteristic:   # [v_in_mv, fan_power_percent]
  - [0, 0]
  - [1250, 25]
  - [2500, 50]
  - [3750, 75]
  - [5000, 100]
)";

}  // namespace halvex::testing
