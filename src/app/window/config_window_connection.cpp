// START and STOP, and the disconnect procedure that every lost link leads to.
#include <chrono>
#include <exception>
#include <utility>

#include "app/look/window_styles.hpp"
#include "app/look/window_texts.hpp"
#include "app/platform/stop_runner.hpp"
#include "app/window/config_window.hpp"
#include "can/drivers/adapter_drivers.hpp"
#include "console/logger.hpp"
#include "protocol/access_point/testpoint_can.hpp"

namespace halvex::app {

namespace {

// The longest a STOP waits for the access point to shut down.
constexpr std::chrono::milliseconds STOP_WAIT_BOUND{2000};

}  // namespace

std::shared_ptr<protocol::TestPointCan> open_access_point(const std::string& interface, const std::string& channel) {
    return std::make_shared<protocol::TestPointCan>(interface, channel);
}

void ConfigWindow::run_control(bool state) {
    if (_running == state) {
        return;
    }
    on_wait(true);
    _set_action_buttons_state(false);
    _running = state;
    if (state) {
        _start_connection();
    } else {
        _stop_connection();
    }
    on_wait(false);
}

void ConfigWindow::_start_connection() {
    // At the first START rather than while the window is built: finding the
    // Qt SerialBus kinds scans their plugins, which the first frame does not need.
    can::register_adapter_drivers();
    try {
        _session.open(_access_point_factory(_control->current_kind(), _control->current_channel()));
    } catch (const std::exception& error) {
        _running = false;
        HALVEX_LOG_ERROR(_logger, "Cannot open CAN interface: {}", error.what());
        return;
    }
    _control->show_running(true);
    _set_pickers_state(PickerState::READONLY);
    HALVEX_LOG_INFO(_logger, "CAN interface opened");

    const std::optional<protocol::MsgConfig> record = read_config_data();
    if (!record) {
        // Without a connection the disconnect has already run inside the read.
        if (_running) {
            HALVEX_LOG_ERROR(_logger, "No response from CAN target, disconnecting");
            _session.report_heard_nodes();
            _handle_can_error();
        }
        return;
    }
    _control->set_status(CONNECTED_TEXT, STATUS_CONNECTED_LOOK);
    show_config(*record);
    HALVEX_LOG_INFO(_logger, "Configuration read successfully");
    // Which unit this is, by what it claimed: support and production records
    // need it, and nothing else tells it.
    _session.report_controller_name();
    _set_action_buttons_state(true);
}

void ConfigWindow::_stop_connection() {
    _release_access_point(protocol::SessionEnd::CLOSED, STOP_WAIT_BOUND);
    _show_disconnected();
    HALVEX_LOG_INFO(_logger, "CAN interface closed");
}

void ConfigWindow::_handle_can_error() {
    if (!_running) {
        return;
    }
    HALVEX_LOG_ERROR(_logger, "CAN device disconnected");
    _running = false;
    _release_access_point(protocol::SessionEnd::LINK_LOST, std::nullopt);
    _show_disconnected();
    _set_action_buttons_state(false);
    _set_dirty(false);
    update_ports_list();
}

// The reference goes first, so nothing can use an access point that stops.
// The stop thread holds the last reference and releases it when done.
void ConfigWindow::_release_access_point(protocol::SessionEnd end,
                                         std::optional<std::chrono::milliseconds> wait_bound) {
    std::shared_ptr<protocol::TestPointCan> access_point = _session.release(end);
    if (access_point) {
        stop_in_background([access_point = std::move(access_point)] { access_point->stop(); }, wait_bound);
    }
}

// What STOP and the disconnect procedure both show; READ and WRITE are
// already disabled after a STOP.
void ConfigWindow::_show_disconnected() {
    _control->show_running(false);
    _set_pickers_state(PickerState::DISABLED);
    _control->set_status(DISCONNECTED_TEXT, STATUS_DISCONNECTED_LOOK);
}

}  // namespace halvex::app
