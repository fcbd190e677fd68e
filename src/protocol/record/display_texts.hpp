// The display texts that follow from a member's name, for the settings table
// to give the temperature presets and the fuse settings.
#pragma once

#include <string>

#include "protocol/record/control_enums.hpp"

namespace halvex::protocol {

// "TEMP_120_170" -> "120 ~ 170 [°F]".
std::string temperature_text(ControlTemperaturePreset preset);
// The nominal rating in 5 A steps: "AMPS_6_0" -> "5 [A]", "AMPS_30_1" -> "30 [A]".
std::string fuse_text(ControlFuseSetting fuse);

}  // namespace halvex::protocol
