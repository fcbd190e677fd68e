// The two request/response exchanges with the fan controller. Both block the
// GUI thread: they poll the access point's buffer, processing no events, for
// at most RESPONSE_TIMEOUT_S.
#include <chrono>
#include <exception>
#include <thread>

#include "app/config_window.hpp"
#include "app/logger.hpp"
#include "protocol/testpoint_can.hpp"

namespace halvex::app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds POLL_INTERVAL{50};
constexpr auto RESPONSE_TIMEOUT = std::chrono::duration<double>(RESPONSE_TIMEOUT_S);
// The controller's status in its answer to a write.
constexpr std::size_t STATUS_OFFSET = 3;

}  // namespace

std::optional<protocol::MsgConfig> ConfigWindow::read_config_data() {
    if (!_can_interface) {
        return std::nullopt;
    }
    try {
        _can_interface->clear_rx_messages();
        _can_interface->send_pgn_request(protocol::CanSettingsMsg::PGN, FAN_CONTROLLER_ADDRESS);
    } catch (...) {
        _handle_can_error();
        return std::nullopt;
    }
    std::optional<protocol::MsgConfig> record;
    const bool fetched = _poll_for_answer([&](const std::vector<protocol::RxCanMessage>& messages) {
        for (const protocol::RxCanMessage& message : messages) {
            HALVEX_LOG_DEBUG(_logger, "CAN RX: {}", message.to_string());
            if (message.pgn == protocol::CanSettingsMsg::PGN) {
                record = _decode_answer(message.data);
                return true;
            }
        }
        return false;
    });
    return fetched ? record : std::nullopt;
}

std::optional<std::uint8_t> ConfigWindow::write_config(const protocol::MsgConfig& record) {
    if (!_can_interface) {
        return std::nullopt;
    }
    try {
        _can_interface->clear_rx_messages();
        protocol::CanSettingsMsg message(record);
        message.serialize();
        _can_interface->send_message(protocol::CanSettingsMsg::PGN, message.data);
    } catch (...) {
        _handle_can_error();
        return std::nullopt;
    }
    std::optional<std::uint8_t> status;
    const bool fetched = _poll_for_answer([&](const std::vector<protocol::RxCanMessage>& messages) {
        for (const protocol::RxCanMessage& message : messages) {
            // A message too short to hold a status is not the answer; the
            // wait goes on for one that is.
            if (message.pgn == protocol::CanSettingsMsg::PGN && message.data.size() > STATUS_OFFSET) {
                status = message.data[STATUS_OFFSET];
                return true;
            }
        }
        return false;
    });
    return fetched ? status : std::nullopt;
}

// Each pass looks at everything received since the clear again, and each
// pass, the one that found the answer included, ends with a poll interval's
// sleep. False when fetching the messages failed (which disconnects).
bool ConfigWindow::_poll_for_answer(const AnswerFinder& answered) {
    const Clock::time_point started = Clock::now();
    bool found = false;
    while (!found && Clock::now() - started < RESPONSE_TIMEOUT) {
        std::vector<protocol::RxCanMessage> messages;
        try {
            messages = _can_interface->get_rx_messages();
        } catch (...) {
            HALVEX_LOG_ERROR(_logger, "CAN device disconnected");
            _handle_can_error();
            return false;
        }
        found = answered(messages);
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return true;
}

std::optional<protocol::MsgConfig> ConfigWindow::_decode_answer(const std::vector<std::uint8_t>& payload) {
    try {
        protocol::CanSettingsMsg message(payload);
        message.parse();
        return message.config;
    } catch (const std::exception& error) {
        HALVEX_LOG_ERROR(_logger, "Failed to parse response (FW version mismatch?): {}", error.what());
        return std::nullopt;
    }
}

}  // namespace halvex::app
