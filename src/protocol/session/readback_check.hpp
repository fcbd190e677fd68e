// Comparing the configuration read back after a write with what was written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::protocol {

// The verdict of a write: the controller reports STATUS_OK and the settings
// of the table's verdict rows that were sent (the control input, motor type,
// temperature preset and fuse setting).
[[nodiscard]] bool readback_matches(const MsgConfig& written, const MsgConfig& read);

// Every setting (in table order) and every curve point that the controller
// reports otherwise, the verdict's among them, so that the user learns what
// did not take, whether or not the verdict looks at it: one entry per
// difference, in the words the window shows: "Fuse: wrote 25 [A], read 30
// [A]", "Curve point 4: wrote 3.75 V / 75 %, read 3.70 V / 80 %" (points
// counted from 1). The status takes no part.
[[nodiscard]] std::vector<std::string> readback_differences(const MsgConfig& written, const MsgConfig& read);

// "Read-back differs from what was written: " and the differences joined by
// "; "; empty when there are none.
[[nodiscard]] std::string readback_warning(const std::vector<std::string>& differences);

// Why a read-back with another status than STATUS_OK says nothing of the
// write, as an error line: "The read-back was answered with status 240: the
// device is busy". None for STATUS_OK.
[[nodiscard]] std::optional<std::string> readback_status_problem(const MsgConfig& read);

// "Configuration written (status 0), but not verified: " and the reason: the
// controller took the write, and only its read-back could not be made.
[[nodiscard]] std::string unverified_write_text(std::string_view reason);

}  // namespace halvex::protocol
