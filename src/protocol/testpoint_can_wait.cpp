// The access point's waits that wake on events: a message arriving in the
// buffer, the application's state changing. They sit beside the polling the
// window uses and change nothing of it.
#include <fmt/format.h>

#include "core/errors.hpp"
#include "j1939/controller_application.hpp"
#include "protocol/testpoint_can.hpp"

namespace halvex::protocol {

bool RxMessageBuffer::wait_for(std::optional<std::uint32_t> pgn, std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(_lock);
    return _arrived.wait_until(lock, deadline, [&] {
        if (!pgn) {
            return !_messages.empty();
        }
        for (const auto& message : _messages) {
            if (message.pgn == *pgn) {
                return true;
            }
        }
        return false;
    });
}

bool TestPointCan::wait_for_rx_message(std::optional<std::uint32_t> pgn,
                                       std::chrono::steady_clock::time_point deadline) const {
    return _rx_msg->wait_for(pgn, deadline);
}

// The same deadline and error as the polling wait, without its 0.1 s steps.
void TestPointCan::_await_claim() const {
    const auto ca = _application();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ADDRESS_CLAIMED_TIMEOUT_S);
    j1939::CaState state = ca ? ca->state() : j1939::CaState::NONE;
    while (state != j1939::CaState::NORMAL) {
        if (!ca || std::chrono::steady_clock::now() >= deadline) {
            _claim_timed_out();
        }
        state = ca->wait_for_state_change(state, deadline);
    }
}

void TestPointCan::_claim_timed_out() const {
    throw TimeoutError(
        fmt::format("[{}] Host failed to claim address within {}s.", _channel.value_or(""), ADDRESS_CLAIMED_TIMEOUT_S));
}

}  // namespace halvex::protocol
