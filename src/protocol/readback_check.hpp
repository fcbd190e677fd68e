// Comparing the configuration read back after a write with what was written.
#pragma once

#include <string>
#include <vector>

#include "protocol/can_ctrl_data.hpp"

namespace halvex::protocol {

// The verdict of a write: the controller reports STATUS_OK and the settings
// of the table's verdict rows that were sent (the control input, motor type,
// temperature preset and fuse setting).
[[nodiscard]] bool readback_matches(const MsgConfig& written, const MsgConfig& read);

// Everything the verdict leaves out that the controller reports otherwise:
// the table's other rows (the BLDC outputs, the relay, the PWM input
// polarity) in table order and each curve point,
// one entry per difference, in the words the window shows: "Relay: wrote
// Drive Positive, read Drive Negative", "Curve point 4: wrote 3.75 V / 75 %,
// read 3.70 V / 80 %" (points counted from 1).
[[nodiscard]] std::vector<std::string> readback_differences(const MsgConfig& written, const MsgConfig& read);

// "Read-back differs from what was written: " and the differences joined by
// "; "; empty when there are none.
[[nodiscard]] std::string readback_warning(const std::vector<std::string>& differences);

}  // namespace halvex::protocol
