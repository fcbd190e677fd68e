// The worker thread's side of the controller: the commands' exchanges with
// the fan controller, their log lines in the order the window has always
// written them, and the disconnect procedure that every lost link leads to.
// What the screen should show goes to the GUI thread as a posted job.
#include <chrono>
#include <exception>
#include <utility>

#include "app/platform/stop_runner.hpp"
#include "app/window/device_controller.hpp"
#include "can/drivers/adapter_drivers.hpp"
#include "core/log.hpp"
#include "protocol/access_point/testpoint_can.hpp"

namespace halvex::app {

namespace {

// The longest a STOP waits for the access point to shut down.
constexpr std::chrono::milliseconds STOP_WAIT_BOUND{2000};

}  // namespace

void DeviceController::_work_start(const std::string& kind, const std::string& channel) {
    _connected = true;
    // run_program registers the drivers before the window; a window made
    // without it (the demo, the probes) gets them here. Registering loads no
    // plugin, and only the first call does anything.
    can::register_adapter_drivers();
    try {
        _session.open(_access_point_factory(kind, channel));
    } catch (const std::exception& error) {
        _connected = false;
        HALVEX_LOG_ERROR(_logger, "Cannot open CAN interface: {}", error.what());
        _to_gui([this] { _running = false; });
        return;
    }
    _to_gui([this] { emit opened(); });
    HALVEX_LOG_INFO(_logger, "CAN interface opened");

    const std::optional<protocol::MsgConfig> record = _session.read_config_data();
    if (!record) {
        // Without a connection the disconnect has already run inside the read.
        if (_connected) {
            HALVEX_LOG_ERROR(_logger, "No response from CAN target, disconnecting");
            _session.report_heard_nodes();
            _work_link_lost();
        }
        return;
    }
    _to_gui([this, record = *record] {
        _baseline = record;
        emit connected();
        emit configuration_read(record);
    });
    HALVEX_LOG_INFO(_logger, "Configuration read successfully");
    // Which unit this is, by what it claimed: support and production records
    // need it, and nothing else tells it.
    _session.report_controller_name();
}

// A READ without an answer does not disconnect; an answer is shown whatever
// its status.
void DeviceController::_work_read() {
    const std::optional<protocol::MsgConfig> record = _session.read_config_data();
    _take_stop_request();
    if (_session.report_read(record)) {
        _to_gui([this, record = *record] {
            _baseline = record;
            emit configuration_read(record);
        });
    }
}

// The busy state ends with the write's own exchange; the read-back after a
// successful write runs outside it, READ and WRITE still disabled. Once the
// read-back came, the screen shows what the controller holds.
void DeviceController::_work_write(const protocol::MsgConfig& record) {
    const std::optional<std::uint8_t> status = _session.write_config(record);
    _take_stop_request();
    _to_gui([this] { emit busy_changed(false); });
    (void)_session.finish_write(status, record);
    if (const std::optional<protocol::MsgConfig>& read_back = _session.read_back(); read_back && _connected) {
        _to_gui([this, record, read_back = *read_back] {
            _baseline = read_back;
            emit written(record, read_back);
        });
    }
}

// The reference goes first, so nothing can use an access point that stops;
// the stop thread holds the last reference and releases it when done.
void DeviceController::_work_stop() {
    _connected = false;
    if (std::shared_ptr<protocol::TestPointCan> access_point = _session.release(protocol::SessionEnd::CLOSED)) {
        stop_in_background([access_point = std::move(access_point)] { access_point->stop(); }, STOP_WAIT_BOUND);
    }
    _to_gui([this] { _on_disconnected(false); });
    HALVEX_LOG_INFO(_logger, "CAN interface closed");
}

// The disconnect procedure: from the session when a send or a fetch failed,
// and from the background-error hook when the adapter went away. It does not
// wait for the access point's shutdown.
void DeviceController::_work_link_lost() {
    if (!_connected) {
        return;
    }
    HALVEX_LOG_ERROR(_logger, "CAN device disconnected");
    _connected = false;
    if (std::shared_ptr<protocol::TestPointCan> access_point = _session.release(protocol::SessionEnd::LINK_LOST)) {
        stop_in_background([access_point = std::move(access_point)] { access_point->stop(); }, std::nullopt);
    }
    _to_gui([this] { _on_disconnected(true); });
}

void DeviceController::_take_stop_request() {
    if (_stop_requested.exchange(false) && _connected) {
        _work_stop();
    }
}

// Waits for the next message, at most the interval, so that an exchange ends
// as soon as its answer is in; as the controller goes, at once.
void DeviceController::_pause(std::chrono::milliseconds interval, const protocol::ArrivalWait& arrival) {
    if (_ending) {
        _session.set_response_timeout(std::chrono::duration<double>::zero());
        return;
    }
    (void)arrival(std::chrono::steady_clock::now() + interval);
}

}  // namespace halvex::app
