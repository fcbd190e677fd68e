// What differs between the configuration a file asks for and the one a
// controller reports: every setting and every curve point, not only the
// fields of the window's verdict.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/config_file/config_file.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::ctl {

// One setting or curve point that differs. A point's values are written as
// "[v_in_mv, fan_power_percent]"; none when one side has no such point.
struct ConfigDifference {
    std::string key;  // "control_fuse_setting", "control_analog_in_characteristic[2]"
    std::optional<std::string> expected;
    std::optional<std::string> read;
    bool is_point = false;

    // "KEY: expected X, read Y", a missing point as "nothing".
    [[nodiscard]] std::string text() const;
};

[[nodiscard]] std::vector<ConfigDifference> config_difference_list(const protocol::MsgConfig& expected,
                                                                   const protocol::MsgConfig& read);

// One line per difference, named as in the configuration file, e.g.
// "control_fuse_setting: expected AMPS_20_4, read AMPS_24_8" or
// "control_analog_in_characteristic[2]: expected [2500, 50], read [2600, 50]".
// The status takes no part.
[[nodiscard]] std::vector<std::string> config_differences(const protocol::MsgConfig& expected,
                                                          const protocol::MsgConfig& read);

}  // namespace halvex::ctl
