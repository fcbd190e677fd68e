// The controller's settings message as the access point's tests wait for it.
#pragma once

#include <optional>

#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "support/wait_until.hpp"

namespace halvex::protocol::testing {

// The first settings message after the last clear, within a generous wait.
inline std::optional<RxCanMessage> first_settings_message(const TestPointCan& access_point) {
    std::optional<RxCanMessage> answer;
    halvex::testing::wait_until([&] {
        const auto found = access_point.get_rx_messages_with_broadcast_pgn(CanSettingsMsg::PGN);
        if (!found.empty()) {
            answer = found.front();
        }
        return answer.has_value();
    });
    return answer;
}

}  // namespace halvex::protocol::testing
