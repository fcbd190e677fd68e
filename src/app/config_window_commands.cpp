// The commands behind READ and WRITE, and the close request.
#include <exception>
#include <string>

#include "app/config_window.hpp"
#include "app/logger.hpp"
#include "app/readback_check.hpp"

namespace halvex::app {

namespace {

using protocol::MsgConfigStatus;

constexpr std::uint8_t STATUS_OK_BYTE = protocol::value_of(MsgConfigStatus::STATUS_OK);
constexpr std::uint8_t STATUS_BUSY_BYTE = protocol::value_of(MsgConfigStatus::STATUS_BUSY);
constexpr std::uint8_t STATUS_EINVAL_BYTE = protocol::value_of(MsgConfigStatus::STATUS_EINVAL);

}  // namespace

void ConfigWindow::on_read_config() {
    _set_action_buttons_state(false);
    on_wait(true);
    const std::optional<protocol::MsgConfig> record = read_config_data();
    // A disconnect scheduled during the exchange runs here, before the result
    // is looked at.
    on_wait(false);
    _set_action_buttons_state(_running);
    if (!record) {
        if (_running) {
            HALVEX_LOG_ERROR(_logger, "No response received on configuration read");
        }
        return;
    }
    switch (record->config_status) {
        case MsgConfigStatus::STATUS_OK:
            HALVEX_LOG_INFO(_logger, "Configuration read successfully");
            break;
        case MsgConfigStatus::STATUS_BUSY:
            HALVEX_LOG_ERROR(_logger, "The device is busy, cannot read the configuration");
            break;
        default:
            HALVEX_LOG_ERROR(_logger, "Unknown error on data read: {}", protocol::value_of(record->config_status));
            break;
    }
    show_config(*record);
}

void ConfigWindow::on_write_config() {
    std::optional<protocol::MsgConfig> record;
    try {
        record = _record_from_screen();
    } catch (const std::exception& error) {
        HALVEX_LOG_WARNING(_logger, "No proper configuration selected");
        HALVEX_LOG_DEBUG(_logger, "Exception: {}", error.what());
        return;
    }
    _set_action_buttons_state(false);
    on_wait(true);
    const std::optional<std::uint8_t> status = write_config(*record);
    on_wait(false);
    _set_action_buttons_state(_running);
    if (!status) {
        HALVEX_LOG_ERROR(_logger, "No response received on configuration write");
        return;
    }
    switch (*status) {
        case STATUS_OK_BYTE:
            _verify_write(*record);
            break;
        case STATUS_BUSY_BYTE:
            HALVEX_LOG_ERROR(_logger, "The device is busy, cannot write the configuration");
            break;
        case STATUS_EINVAL_BYTE:
            HALVEX_LOG_ERROR(_logger, "Invalid settings");
            break;
        default:
            HALVEX_LOG_ERROR(_logger, "Unknown error on data write: {}", *status);
            break;
    }
}

// Runs outside the busy state. The read-back is not put on screen. Besides
// the verdict, every other setting or curve point that the controller reports
// otherwise is named, so that a setting which did not take does not go unseen.
void ConfigWindow::_verify_write(const protocol::MsgConfig& written) {
    const std::optional<protocol::MsgConfig> read_back = read_config_data();
    if (!read_back) {
        HALVEX_LOG_ERROR(_logger, "Write failed: no response during verification");
        return;
    }
    if (readback_matches(written, *read_back)) {
        HALVEX_LOG_INFO(_logger, "Configuration written and verified successfully");
        _set_dirty(false);
    } else {
        HALVEX_LOG_ERROR(_logger, "Write failed: verification mismatch");
    }
    const std::string differences = readback_warning(readback_differences(written, *read_back));
    if (!differences.empty()) {
        HALVEX_LOG_WARNING(_logger, "{}", differences);
    }
}

void ConfigWindow::on_closing() {
    HALVEX_LOG_INFO(_logger, "Quit");
    run_control(false);
    _destroy_window();
}

}  // namespace halvex::app
