// The commands behind READ and WRITE, and the close request. The exchanges
// and their verdicts belong to the device session; the window runs them
// inside its busy state.
#include <exception>

#include "app/window/config_window.hpp"
#include "console/logger.hpp"

namespace halvex::app {

void ConfigWindow::on_read_config() {
    _set_action_buttons_state(false);
    on_wait(true);
    const std::optional<protocol::MsgConfig> record = read_config_data();
    // A disconnect scheduled during the exchange runs here, before the result
    // is looked at.
    on_wait(false);
    _set_action_buttons_state(_running);
    if (_session.report_read(record)) {
        show_config(*record);
    }
}

// The read-back after a successful write runs outside the busy state. Once it
// came, the screen shows what the controller holds, not what was sent.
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
    (void)_session.finish_write(status, *record);
    if (const std::optional<protocol::MsgConfig>& read_back = _session.read_back(); read_back && _running) {
        _show_read_back(*record, *read_back);
    }
}

// The window goes for good; its owner destroys it once show() has returned.
void ConfigWindow::on_closing() {
    HALVEX_LOG_INFO(_logger, "Quit");
    run_control(false);
    _detach_log_pane();
    _closed = true;
    close();
    emit closed();
}

}  // namespace halvex::app
