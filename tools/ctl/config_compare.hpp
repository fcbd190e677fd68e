// What differs between the configuration a file asks for and the one a
// controller reports: every setting and every curve point, not only the
// fields of the window's verdict.
#pragma once

#include <string>
#include <vector>

#include "protocol/can_ctrl_data.hpp"
#include "protocol/config_file.hpp"

namespace halvex::ctl {

// One line per difference, named as in the configuration file, e.g.
// "control_fuse_setting: expected AMPS_20_4, read AMPS_24_8" or
// "control_analog_in_characteristic[2]: expected [2500, 50], read [2600, 50]".
// The status takes no part.
[[nodiscard]] std::vector<std::string> config_differences(const protocol::MsgConfig& expected,
                                                          const protocol::MsgConfig& read);

// The display texts written as comments beside the settings.
[[nodiscard]] protocol::SettingComments setting_comments(const protocol::MsgConfig& config);

}  // namespace halvex::ctl
