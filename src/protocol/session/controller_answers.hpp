// Which received messages answer an exchange with the fan controller. On a
// vehicle bus other nodes may send the settings group as well (a second fan
// controller, say): only the controller's own messages count, and a negative
// acknowledgement from it is a definite refusal rather than a reason to wait.
#pragma once

#include <cstdint>

#include "protocol/access_point/testpoint_can.hpp"

namespace halvex::protocol {

[[nodiscard]] bool is_settings_message_from(const RxCanMessage& message, std::uint8_t controller);

// A NACK (Acknowledgement, control 1) from the controller for a Request for
// the settings group made by requester. A controller that leaves the address
// field at its reserved 0xFF refuses whoever asked.
[[nodiscard]] bool refuses_settings_request(const RxCanMessage& message, std::uint8_t controller,
                                            std::uint8_t requester);

}  // namespace halvex::protocol
