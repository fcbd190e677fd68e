// The comment beside each setting of a configuration file written by the
// programs: the member's display text, so that a person reading the file
// sees what the window shows, in ASCII ("120 ~ 170 [deg F]", "On - Normal"):
// a file saved again by an editor in a Windows ANSI code page stays UTF-8.
#pragma once

#include "protocol/config_file/config_file.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::protocol {

[[nodiscard]] SettingComments setting_comments(const MsgConfig& config);

}  // namespace halvex::protocol
