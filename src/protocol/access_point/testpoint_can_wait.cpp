// The access point's waits that wake on events: a message arriving in the
// buffer, the application's state changing. They sit beside the polling the
// window uses and change nothing of it.
#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "can/bus/link_origin.hpp"

#include "core/errors.hpp"
#include "j1939/controller_application.hpp"
#include "j1939/ecu.hpp"
#include "protocol/access_point/testpoint_can.hpp"

namespace halvex::protocol {

bool TestPointCan::wait_for_rx_message(std::optional<std::uint32_t> pgn, std::chrono::steady_clock::time_point deadline,
                                       std::optional<std::uint8_t> source) const {
    return _rx_msg->wait_for(pgn, deadline, source);
}

bool TestPointCan::wait_for_rx_message_after(const RxCursor& cursor,
                                             std::chrono::steady_clock::time_point deadline) const {
    return _rx_msg->wait_after(cursor, deadline);
}

// The same deadline and errors as the polling wait, without its 0.1 s steps.
// A failing link changes no state, so the wait looks at the link this often.
void TestPointCan::_await_claim() const {
    constexpr auto LINK_CHECK_INTERVAL = std::chrono::milliseconds(20);
    const auto ca = _application();
    std::shared_ptr<j1939::Ecu> ecu;
    {
        std::scoped_lock lock(_lifecycle_lock);
        ecu = _ecu;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ADDRESS_CLAIMED_TIMEOUT_S);
    j1939::CaState state = ca ? ca->state() : j1939::CaState::NONE;
    for (;;) {
        if (const auto failure = ecu ? ecu->link_failure() : nullptr) {
            std::rethrow_exception(failure);
        }
        if (state == j1939::CaState::NORMAL) {
            // From now on a failure of any older link is not this node's.
            can::adopt_link(ecu ? ecu->link_id() : 0);
            _ask_who_is_there(*ca);
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!ca || now >= deadline) {
            _claim_timed_out();
        }
        state = ca->wait_for_state_change(state, std::min(deadline, now + LINK_CHECK_INTERVAL));
    }
}

void TestPointCan::_claim_timed_out() const {
    throw TimeoutError(
        fmt::format("[{}] Host failed to claim address within {}s.", _channel.value_or(""), ADDRESS_CLAIMED_TIMEOUT_S));
}

}  // namespace halvex::protocol
