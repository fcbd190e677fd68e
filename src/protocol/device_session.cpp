#include "protocol/device_session.hpp"

#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "core/log.hpp"
#include "protocol/controller_answers.hpp"
#include "protocol/heard_nodes_report.hpp"
#include "protocol/readback_check.hpp"
#include "protocol/testpoint_can.hpp"

namespace halvex::protocol {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t STATUS_OK_BYTE = value_of(MsgConfigStatus::STATUS_OK);
constexpr std::uint8_t STATUS_BUSY_BYTE = value_of(MsgConfigStatus::STATUS_BUSY);
constexpr std::uint8_t STATUS_EINVAL_BYTE = value_of(MsgConfigStatus::STATUS_EINVAL);

}  // namespace

void sleep_pause(std::chrono::milliseconds interval, const ArrivalWait& /*arrival*/) {
    std::this_thread::sleep_for(interval);
}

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
        _access_point->send_pgn_request(CanSettingsMsg::PGN, FAN_CONTROLLER_ADDRESS);
    } catch (...) {
        _controller_silent = false;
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
            if (is_settings_message_from(message, FAN_CONTROLLER_ADDRESS)) {
                record = _decode_answer(message.data);
                answered = true;
                return true;
            }
            if (refuses_settings_request(message, FAN_CONTROLLER_ADDRESS, PREFERABLE_ADDRESS)) {
                refused = true;
                return true;
            }
        }
        return false;
    });
    if (refused) {
        HALVEX_LOG_WARNING(_logger, "The controller refused the request for the configuration (NACK)");
    }
    _controller_silent = fetched && !answered && !refused;
    if (_controller_silent) {
        _explain_silence();
    }
    return fetched ? record : std::nullopt;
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
        _controller_silent = false;
        _explain_silence();
        _link_lost();
        return std::nullopt;
    }
    std::optional<std::uint8_t> status;
    const bool fetched = _wait_for_answer([&](const std::vector<RxCanMessage>& messages) {
        for (const RxCanMessage& message : messages) {
            // A message too short to hold a status is not the answer; the
            // wait goes on for one that is.
            if (is_settings_message_from(message, FAN_CONTROLLER_ADDRESS)) {
                status = CanSettingsMsg::status_of(message.data);
                if (status) {
                    return true;
                }
            }
        }
        return false;
    });
    _controller_silent = fetched && !status;
    if (_controller_silent) {
        _explain_silence();
    }
    return fetched ? status : std::nullopt;
}

// Each pass looks at what arrived since the pass before (the first at
// everything since the clear), so each message is looked at once; each pass,
// the one that found the answer included, ends with a pause. False when
// fetching the messages failed (which ends the session).
bool DeviceSession::_wait_for_answer(const AnswerFinder& answered) {
    const Clock::time_point started = Clock::now();
    RxCursor cursor;
    bool found = false;
    const ArrivalWait arrival = [&](Clock::time_point deadline) {
        return found || (_access_point && _access_point->wait_for_rx_message_after(cursor, deadline));
    };
    while (!found && Clock::now() - started < _response_timeout) {
        std::vector<RxCanMessage> fresh;
        try {
            fresh = _access_point->get_rx_messages_after(cursor);
        } catch (...) {
            HALVEX_LOG_ERROR(_logger, "CAN device disconnected");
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

void DeviceSession::report_heard_nodes() {
    if (!_access_point || !_controller_silent) {
        return;
    }
    _controller_silent = false;  // once per silence
    HALVEX_LOG_INFO(_logger, "{}",
                    describe_heard_nodes(_access_point->heard_nodes(), FAN_CONTROLLER_ADDRESS, PREFERABLE_ADDRESS,
                                         TestPointCan::host_name()));
}

void DeviceSession::_link_lost() {
    if (_on_link_lost) {
        _on_link_lost();
    } else {
        _access_point.reset();
        _end = SessionEnd::LINK_LOST;
    }
}

bool DeviceSession::report_read(const std::optional<MsgConfig>& record) {
    if (!record) {
        // Once the link is gone the disconnect has said all there is to say.
        if (is_open()) {
            HALVEX_LOG_ERROR(_logger, "No response received on configuration read");
            report_heard_nodes();
        }
        return false;
    }
    switch (record->config_status) {
        case MsgConfigStatus::STATUS_OK:
            HALVEX_LOG_INFO(_logger, "Configuration read successfully");
            break;
        case MsgConfigStatus::STATUS_BUSY:
            HALVEX_LOG_ERROR(_logger, "The device is busy, cannot read the configuration");
            break;
        default:
            HALVEX_LOG_ERROR(_logger, "Unknown error on data read: {}", value_of(record->config_status));
            break;
    }
    return true;
}

WriteOutcome DeviceSession::finish_write(const std::optional<std::uint8_t>& status, const MsgConfig& written) {
    if (!status) {
        HALVEX_LOG_ERROR(_logger, "No response received on configuration write");
        report_heard_nodes();
        return WriteOutcome::NO_STATUS;
    }
    switch (*status) {
        case STATUS_OK_BYTE:
            return _verify_write(written);
        case STATUS_BUSY_BYTE:
            HALVEX_LOG_ERROR(_logger, "The device is busy, cannot write the configuration");
            return WriteOutcome::DEVICE_BUSY;
        case STATUS_EINVAL_BYTE:
            HALVEX_LOG_ERROR(_logger, "Invalid settings");
            return WriteOutcome::INVALID_SETTINGS;
        default:
            HALVEX_LOG_ERROR(_logger, "Unknown error on data write: {}", *status);
            return WriteOutcome::UNKNOWN_STATUS;
    }
}

// A STOP that arrived while the write waited for its status has ended the
// session before the read-back: the controller accepted the write, so that is
// no failure. Besides the verdict, every other setting or curve point that
// the controller reports otherwise is named, before the verdict, so that the
// verdict is the last word and a setting which did not take does not go
// unseen.
WriteOutcome DeviceSession::_verify_write(const MsgConfig& written) {
    if (!is_open() && _end == SessionEnd::CLOSED) {
        HALVEX_LOG_WARNING(_logger, "Configuration written, but not verified: the connection was closed");
        return WriteOutcome::CLOSED_BEFORE_READBACK;
    }
    const std::optional<MsgConfig> read_back = read_config_data();
    if (!read_back) {
        HALVEX_LOG_ERROR(_logger, "Write failed: no response during verification");
        report_heard_nodes();
        return WriteOutcome::NO_READBACK;
    }
    const std::string differences = readback_warning(readback_differences(written, *read_back));
    if (!differences.empty()) {
        HALVEX_LOG_WARNING(_logger, "{}", differences);
    }
    if (!readback_matches(written, *read_back)) {
        HALVEX_LOG_ERROR(_logger, "Write failed: verification mismatch");
        return WriteOutcome::MISMATCH;
    }
    HALVEX_LOG_INFO(_logger, "Configuration written and verified successfully");
    return WriteOutcome::VERIFIED;
}

}  // namespace halvex::protocol
