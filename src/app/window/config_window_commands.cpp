// What the buttons and the close request hand to the device controller, and
// what its signals change on screen. The exchanges and their verdicts belong
// to the controller and its device session; the window only shows.
#include <exception>
#include <utility>

#include "app/look/window_styles.hpp"
#include "app/look/window_texts.hpp"
#include "app/window/config_window.hpp"
#include "console/logger.hpp"

namespace halvex::app {

void ConfigWindow::run_control(bool state) {
    if (is_running() == state) {
        return;
    }
    if (state) {
        _controller->start(_control->current_kind(), _control->current_channel());
    } else {
        _controller->stop();
    }
}

void ConfigWindow::on_read_config() { _controller->read(); }

void ConfigWindow::on_write_config() {
    std::optional<protocol::MsgConfig> record;
    try {
        record = record_from_screen();
    } catch (const std::exception& error) {
        HALVEX_LOG_WARNING(_logger, "No proper configuration selected");
        HALVEX_LOG_DEBUG(_logger, "Exception: {}", error.what());
        return;
    }
    _controller->write(*record);
}

// The window goes for good once the controller has ended the connection;
// its owner destroys it once show() has returned.
void ConfigWindow::on_closing() {
    if (_closing) {
        return;
    }
    _closing = true;
    HALVEX_LOG_INFO(_logger, "Quit");
    _controller->close();
}

void ConfigWindow::_on_controller_closed() {
    _detach_log_pane();
    _closed = true;
    close();
    emit closed();
}

void ConfigWindow::_connect_controller() {
    connect(_controller, &DeviceController::busy_changed, this, &ConfigWindow::on_wait);
    // On from the command's start to its very end, a write's read-back
    // included, during which the busy look is already off.
    connect(_controller, &DeviceController::busy_changed, this, [this](bool busy) {
        if (busy) {
            _input_guard->set_active(true);
        }
    });
    connect(_controller, &DeviceController::command_finished, this, &ConfigWindow::_on_command_finished);
    connect(_controller, &DeviceController::actions_enabled, this, &ConfigWindow::_set_action_buttons_state);
    connect(_controller, &DeviceController::opened, this, [this] {
        _control->show_running(true);
        _set_pickers_state(PickerState::READONLY);
    });
    connect(_controller, &DeviceController::connected, this,
            [this] { _control->set_status(CONNECTED_TEXT, STATUS_CONNECTED_LOOK); });
    connect(_controller, &DeviceController::configuration_read, this, &ConfigWindow::show_config);
    connect(_controller, &DeviceController::written, this, &ConfigWindow::_show_read_back);
    connect(_controller, &DeviceController::disconnected, this, &ConfigWindow::_show_disconnected);
    connect(_controller, &DeviceController::closed, this, &ConfigWindow::_on_controller_closed);
}

void ConfigWindow::_on_command_finished() {
    _input_guard->set_active(false);
    if (std::optional<std::filesystem::path> path = std::exchange(_file_after_command, std::nullopt)) {
        open_config_file(*path);
    }
}

// What STOP and the disconnect procedure both show; after a lost link the
// change looks go and the port list is read again.
void ConfigWindow::_show_disconnected(bool link_lost) {
    _control->show_running(false);
    _set_pickers_state(PickerState::DISABLED);
    _control->set_status(DISCONNECTED_TEXT, STATUS_DISCONNECTED_LOOK);
    if (link_lost) {
        _set_action_buttons_state(false);
        _set_dirty(false);
        update_ports_list();
    }
}

}  // namespace halvex::app
