// What the session tells its user about each exchange: the verdicts of READ
// and WRITE, the read-back after a write, and who was heard on the bus when
// the controller gave no usable answer.
#include <string>
#include <utility>

#include "core/log.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/session/device_session.hpp"
#include "protocol/session/readback_check.hpp"

namespace halvex::protocol {

namespace {

constexpr std::uint8_t STATUS_OK_BYTE = value_of(MsgConfigStatus::STATUS_OK);
constexpr std::uint8_t STATUS_BUSY_BYTE = value_of(MsgConfigStatus::STATUS_BUSY);
constexpr std::uint8_t STATUS_EINVAL_BYTE = value_of(MsgConfigStatus::STATUS_EINVAL);

}  // namespace

void DeviceSession::report_heard_nodes() {
    if (!_access_point || !_unanswered) {
        return;
    }
    const ControllerReply reply = *std::exchange(_unanswered, std::nullopt);  // once per failure
    HALVEX_LOG_INFO(_logger, "{}",
                    describe_heard_nodes(_access_point->heard_nodes(), _controller_address, PREFERABLE_ADDRESS,
                                         TestPointCan::host_name(), reply));
}

std::optional<j1939::Name> DeviceSession::controller_name() const {
    return _access_point ? claimed_name(_access_point->heard_nodes(), _controller_address) : std::nullopt;
}

void DeviceSession::report_controller_name() {
    if (_access_point) {
        HALVEX_LOG_INFO(_logger, "{}", controller_name_line(_access_point->heard_nodes(), _controller_address));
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
    _read_back.reset();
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

// The controller took the write (status 0); whatever keeps the read-back
// from being made, the user learns that it is stored but unverified, not
// that nothing happened.
WriteOutcome DeviceSession::_unverified(WriteOutcome outcome, const char* reason) {
    HALVEX_LOG_WARNING(_logger, "{}", unverified_write_text(reason));
    return outcome;
}

// A STOP that arrived while the write waited for its status has ended the
// session before the read-back; a lost link ends it during the read-back.
WriteOutcome DeviceSession::_verify_write(const MsgConfig& written) {
    if (!is_open()) {
        return _end == SessionEnd::CLOSED
                   ? _unverified(WriteOutcome::CLOSED_BEFORE_READBACK, "the connection was closed")
                   : _unverified(WriteOutcome::LOST_BEFORE_READBACK, "the link was lost");
    }
    _read_back = read_config_data();
    if (!_read_back) {
        if (!is_open()) {
            return _unverified(WriteOutcome::LOST_BEFORE_READBACK, "the link was lost");
        }
        HALVEX_LOG_ERROR(_logger, "Write failed: no response during verification");
        report_heard_nodes();
        return _unverified(WriteOutcome::NO_READBACK, "the controller did not answer the read-back");
    }
    return _judge_read_back(written, *_read_back);
}

// Every setting or curve point that the controller reports otherwise is
// named before the verdict, so that the verdict is the last word and a
// setting which did not take does not go unseen; a read-back with another
// status is named after it, since it says why nothing could be compared.
WriteOutcome DeviceSession::_judge_read_back(const MsgConfig& written, const MsgConfig& read_back) {
    const std::string differences = readback_warning(readback_differences(written, read_back));
    if (!differences.empty()) {
        HALVEX_LOG_WARNING(_logger, "{}", differences);
    }
    if (readback_matches(written, read_back)) {
        HALVEX_LOG_INFO(_logger, "Configuration written and verified successfully");
        return WriteOutcome::VERIFIED;
    }
    HALVEX_LOG_ERROR(_logger, "Write failed: verification mismatch");
    if (const auto problem = readback_status_problem(read_back)) {
        HALVEX_LOG_ERROR(_logger, "{}", *problem);
        return read_back.config_status == MsgConfigStatus::STATUS_BUSY ? WriteOutcome::READBACK_BUSY
                                                                       : WriteOutcome::READBACK_REFUSED;
    }
    return WriteOutcome::MISMATCH;
}

}  // namespace halvex::protocol
