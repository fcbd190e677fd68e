// The GUI thread's side of the controller: which command may start, the busy
// state around it, and what the worker's results change in the view.
#include "app/window/device_controller.hpp"

#include <QDeadlineTimer>

#include "app/platform/background_error_hook.hpp"
#include "core/failure_hook.hpp"
#include "core/log.hpp"
#include "core/process_end.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "threads/thread_mailbox.hpp"

namespace halvex::app {

namespace {

// The name the failure hook is given for the worker.
constexpr std::string_view WORKER_THREAD_NAME = "device";

}  // namespace

std::shared_ptr<protocol::TestPointCan> open_access_point(const std::string& interface, const std::string& channel) {
    return std::make_shared<protocol::TestPointCan>(interface, channel, std::nullopt, protocol::ClaimWait::EVENT);
}

DeviceController::DeviceController(std::shared_ptr<spdlog::logger> logger, AccessPointFactory access_point_factory,
                                   QObject* parent)
    : QObject(parent),
      _logger(std::move(logger)),
      _access_point_factory(std::move(access_point_factory)),
      _session(
          _logger, [this] { _work_link_lost(); },
          [this](std::chrono::milliseconds interval, const protocol::ArrivalWait& arrival) {
              _pause(interval, arrival);
          }),
      _gui_mailbox(new threads::ThreadMailbox(this)),
      _worker_mailbox(std::make_unique<threads::ThreadMailbox>()) {
    _thread.setObjectName(QString::fromLatin1(WORKER_THREAD_NAME.data(), WORKER_THREAD_NAME.size()));
    _worker_mailbox->moveToThread(&_thread);
    _thread.start();
    // The hook's mailbox becomes a child of the worker's, so it is made on
    // the worker thread; a lost link then ends the connection there, after
    // the command under way.
    _to_worker([this] {
        attach_background_error_hook(*_worker_mailbox, _connected, [this] {
            const std::scoped_lock working(_work_lock);
            _work_link_lost();
        });
    });
}

// A command under way is cut short at its next pause; the access point goes
// with the session, on this thread once the worker has ended. The hook lets
// go only then, as the worker may still be attaching it.
DeviceController::~DeviceController() {
    _ending = true;
    _thread.quit();
    if (!_thread.wait(QDeadlineTimer(std::chrono::duration_cast<std::chrono::milliseconds>(END_WAIT_BOUND)))) {
        // The worker still uses this object: nothing of it can be freed.
        HALVEX_LOG_ERROR(_logger, "The connection did not end within {} s", END_WAIT_BOUND.count());
        end_process_at_once(1);
    }
    // The thread's end orders the worker's last job before this for the
    // program, but not for a race checker, which sees no further than the
    // lock each job holds.
    { const std::scoped_lock worked(_work_lock); }
    detach_background_error_hook(*_worker_mailbox);
    _worker_mailbox.reset();
}

void DeviceController::_to_gui(std::function<void()> job) { _gui_mailbox->post(std::move(job)); }

// Whatever a job throws goes to the process-wide failure hook; the worker
// goes on with the next.
void DeviceController::_to_worker(std::function<void()> job) {
    _worker_mailbox->post([this, job = std::move(job)] {
        const std::scoped_lock working(_work_lock);
        run_reporting_failures(WORKER_THREAD_NAME, job);
    });
}

void DeviceController::start(const std::string& kind, const std::string& channel) {
    if (_busy || _running || _closing) {
        return;
    }
    _running = true;
    _run([this, kind, channel] { _work_start(kind, channel); });
}

void DeviceController::stop() {
    if (!_running) {
        return;
    }
    if (_busy) {
        _stop_requested = true;
        return;
    }
    _run([this] { _work_stop(); });
}

void DeviceController::read() {
    if (_busy || !_running) {
        return;
    }
    _run([this] { _work_read(); });
}

void DeviceController::write(const protocol::MsgConfig& record) {
    if (_busy || !_running) {
        return;
    }
    _run([this, record] { _work_write(record); });
}

void DeviceController::close() {
    if (_closing) {
        return;
    }
    _closing = true;
    if (_busy || _running) {
        stop();
        return;
    }
    _closed = true;
    emit closed();
}

void DeviceController::keep_reads_with(protocol::ReadKeeper keeper) {
    _to_worker([this, keeper = std::move(keeper)]() mutable { _session.keep_reads_with(std::move(keeper)); });
}

void DeviceController::_run(std::function<void()> command) {
    _busy = true;
    emit actions_enabled(false);
    emit busy_changed(true);
    // A command that failed still ends: no failure leaves the busy state on.
    _to_worker([this, command = std::move(command)] {
        bool ended = false;
        run_reporting_failures(WORKER_THREAD_NAME, [this, &command, &ended] {
            command();
            _take_stop_request();
            ended = true;
        });
        // A command that failed half-way may leave no access point behind.
        const bool lost = !ended && !_session.is_open();
        if (lost) {
            _connected = false;
        }
        _to_gui([this, lost] { _on_command_finished(lost); });
    });
}

// A stop asked for after the worker last looked runs now, as does the STOP
// of a close that found a command under way.
void DeviceController::_on_command_finished(bool lost) {
    if (lost && _running) {
        _on_disconnected(true);
    }
    _busy = false;
    emit busy_changed(false);
    emit actions_enabled(_running);
    if ((_stop_requested.exchange(false) || _closing) && _running) {
        _run([this] { _work_stop(); });
        return;
    }
    emit command_finished();
    if (_closing && !_closed) {
        _closed = true;
        emit closed();
    }
}

void DeviceController::_on_disconnected(bool link_lost) {
    _running = false;
    emit disconnected(link_lost);
}

}  // namespace halvex::app
