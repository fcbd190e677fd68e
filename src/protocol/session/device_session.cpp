#include "protocol/session/device_session.hpp"

#include <exception>
#include <string>
#include <utility>

#include "core/log.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/session/controller_answers.hpp"

namespace halvex::protocol {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void arrival_pause(std::chrono::milliseconds interval, const ArrivalWait& arrival) {
    (void)arrival(Clock::now() + interval);
}

DeviceSession::DeviceSession(std::shared_ptr<spdlog::logger> logger, std::function<void()> on_link_lost,
                             PollPause pause)
    : _logger(std::move(logger)), _on_link_lost(std::move(on_link_lost)), _pause(std::move(pause)) {}

DeviceSession::~DeviceSession() = default;

void DeviceSession::open(std::shared_ptr<TestPointCan> access_point) {
    _access_point = std::move(access_point);
    // Refusals during the claim count: they explain why the first read fails.
    _refusals_told = 0;
    _address_loss_told = false;
}

std::shared_ptr<TestPointCan> DeviceSession::release(SessionEnd end) {
    _end = end;
    return std::exchange(_access_point, nullptr);
}

std::optional<MsgConfig> DeviceSession::read_config_data() {
    if (!_access_point) {
        return std::nullopt;
    }
    try {
        _access_point->clear_rx_messages();
        _access_point->send_pgn_request(CanSettingsMsg::PGN, _controller_address);
    } catch (...) {
        _unanswered.reset();
        _explain_silence();
        _link_lost();
        return std::nullopt;
    }
    std::optional<MsgConfig> record;
    bool answered = false;
    bool refused = false;
    const bool fetched = _wait_for_answer([&](const std::vector<RxCanMessage>& messages) {
        for (const RxCanMessage& message : messages) {
            HALVEX_LOG_DEBUG(_logger, "CAN RX: {}", message.to_string());
            if (is_settings_message_from(message, _controller_address)) {
                record = _decode_answer(message.data);
                answered = true;
                return true;
            }
            if (refuses_settings_request(message, _controller_address, PREFERABLE_ADDRESS)) {
                refused = true;
                return true;
            }
        }
        return false;
    });
    if (refused) {
        HALVEX_LOG_WARNING(_logger, "The controller refused the request for the configuration (NACK)");
    }
    _unanswered.reset();
    if (fetched && !record) {
        _unanswered = refused ? ControllerReply::NACK : answered ? ControllerReply::UNREADABLE : ControllerReply::NONE;
    }
    if (_unanswered == ControllerReply::NONE) {
        _explain_silence();
    }
    if (fetched && record) {
        _keep(*record);
    }
    return fetched ? record : std::nullopt;
}

void DeviceSession::_keep(const MsgConfig& record) {
    if (!_keeper || record.config_status != MsgConfigStatus::STATUS_OK) {
        return;
    }
    const std::optional<j1939::Name> name = controller_name();
    try {
        _keeper(record, name ? std::optional<std::uint32_t>(name->identity_number) : std::nullopt);
    } catch (const std::exception& error) {
        HALVEX_LOG_WARNING(_logger, "The configuration read cannot be kept: {}", error.what());
    }
}

std::optional<std::uint8_t> DeviceSession::write_config(const MsgConfig& record) {
    if (!_access_point) {
        return std::nullopt;
    }
    try {
        _access_point->clear_rx_messages();
        CanSettingsMsg message(record);
        message.serialize();
        _access_point->send_message(CanSettingsMsg::PGN, message.data);
    } catch (...) {
        _unanswered.reset();
        _explain_silence();
        _link_lost();
        return std::nullopt;
    }
    std::optional<std::uint8_t> status;
    const bool fetched = _wait_for_answer([&](const std::vector<RxCanMessage>& messages) {
        for (const RxCanMessage& message : messages) {
            // A message too short to hold a status is not the answer; the
            // wait goes on for one that is.
            if (is_settings_message_from(message, _controller_address)) {
                status = CanSettingsMsg::status_of(message.data);
                if (status) {
                    return true;
                }
            }
        }
        return false;
    });
    _unanswered.reset();
    if (fetched && !status) {
        _unanswered = ControllerReply::NONE;
        _explain_silence();
    }
    return fetched ? status : std::nullopt;
}

// Each pass looks at what arrived since the pass before (the first at
// everything since the clear), so each message is looked at once; each pass,
// the one that found the answer included, ends with a pause. False when
// fetching the messages failed or the adapter failed (either ends the
// session): a pulled adapter ends the wait at its next pass, not at the
// time-out, and the caller's disconnect says so at once. The disconnect's
// own line is the caller's to log.
bool DeviceSession::_wait_for_answer(const AnswerFinder& answered) {
    const Clock::time_point started = Clock::now();
    RxCursor cursor;
    bool found = false;
    const ArrivalWait arrival = [&](Clock::time_point deadline) {
        return found || (_access_point && _access_point->wait_for_rx_message_after(cursor, deadline));
    };
    while (!found && Clock::now() - started < _response_timeout) {
        if (_access_point->link_failed()) {
            _link_lost();
            return false;
        }
        std::vector<RxCanMessage> fresh;
        try {
            fresh = _access_point->get_rx_messages_after(cursor);
        } catch (...) {
            _link_lost();
            return false;
        }
        found = answered(fresh);
        _pause(POLL_INTERVAL, arrival);
    }
    return true;
}

std::optional<MsgConfig> DeviceSession::_decode_answer(const std::vector<std::uint8_t>& payload) {
    try {
        CanSettingsMsg message(payload);
        message.parse();
        return message.config;
    } catch (const std::exception& error) {
        HALVEX_LOG_ERROR(_logger, "Failed to parse response (FW version mismatch?): {}", error.what());
        return std::nullopt;
    }
}

// What the node knows of why no answer came, said before the caller's
// failure line: an adapter that refuses to send (bus-off, no bus) or an
// address lost to another node after the claim window would otherwise both
// read as a controller that does not answer. Each is told once.
void DeviceSession::_explain_silence() {
    if (!_access_point) {
        return;
    }
    try {
        const std::uint64_t refused = _access_point->adapter_refusals();
        if (refused > _refusals_told) {
            HALVEX_LOG_WARNING(_logger,
                               "The CAN adapter refused to send {} frame(s): the bus may be unpowered or "
                               "unterminated, or the adapter in bus-off",
                               refused - _refusals_told);
            _refusals_told = refused;
        }
        if (!_address_loss_told && _access_point->address_lost()) {
            HALVEX_LOG_WARNING(_logger, "The host lost address {} to another node that claimed it", PREFERABLE_ADDRESS);
            _address_loss_told = true;
        }
    } catch (...) {
        // A node that cannot even say this much has nothing to add.
    }
}

// The program's callback says that the link is gone, once, with its own
// disconnect; without one the session says it.
void DeviceSession::_link_lost() {
    if (_on_link_lost) {
        _on_link_lost();
    } else {
        HALVEX_LOG_ERROR(_logger, "CAN device disconnected");
        _access_point.reset();
        _end = SessionEnd::LINK_LOST;
    }
}

}  // namespace halvex::protocol
