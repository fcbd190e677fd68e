/*
 * Ends an adapter's thread by joining it or by letting it delete itself later; either way the
 * caller's pointer is empty afterwards. The two flags share one lock, so the count of threads left
 * behind stays right whichever comes first, the body's end or the decision to leave.
 */
#include "can/drivers/qt_thread_join.hpp"

#include <utility>

#include <QDeadlineTimer>
#include <QObject>

#include "can/bus/worker_thread.hpp"
#include "core/diagnostics.hpp"

namespace halvex::can {

AdapterThread::AdapterThread(const char* name, std::function<void()> body) : _body(std::move(body)) {
    setObjectName(QString::fromUtf8(name));
}

AdapterThread::~AdapterThread() {
    // A thread left behind deletes itself once it has ended; this orders that end first.
    const std::scoped_lock lock(_end_lock);
}

void AdapterThread::run() {
    _body();
    // The body's end, which a join then takes.
    const std::scoped_lock lock(_end_lock);
    _ended = true;
    // Takes back only what leave_behind() added. If the body ends first, leave_behind() sees
    // _ended and adds nothing.
    if (_left_behind) {
        detail::count_threads_left_behind(-1);
    }
}

void AdapterThread::leave_behind() {
    const std::scoped_lock lock(_end_lock);
    if (!_ended && !_left_behind) {
        _left_behind = true;
        detail::count_threads_left_behind(+1);
    }
}

bool AdapterThread::join_within(std::chrono::milliseconds bound) {
    if (!wait(QDeadlineTimer(bound.count()))) {
        return false;
    }
    // Locked only after the wait: run() needs this lock to finish, so holding it while waiting
    // would stall both until the bound ran out.
    const std::scoped_lock lock(_end_lock);
    return _ended;
}

namespace {

void delete_when_ended(std::unique_ptr<AdapterThread>& thread) {
    AdapterThread* leaving = thread.release();
    QObject::connect(leaving, &QThread::finished, leaving, &QObject::deleteLater);
}

}  // namespace

void join_adapter_thread(std::unique_ptr<AdapterThread>& thread, std::string_view late_warning) {
    if (!thread) {
        return;
    }
    // A thread cannot wait for its own end. This way out neither warns nor counts the thread as
    // left behind.
    if (QThread::currentThread() == thread.get()) {
        delete_when_ended(thread);
        return;
    }
    if (thread->join_within(WorkerThread::DEFAULT_JOIN_TIMEOUT)) {
        thread.reset();
        return;
    }
    diagnostics_logger(CAN_DIAGNOSTICS)->warn("{}", late_warning);
    leave_adapter_thread_behind(thread);
}

void leave_adapter_thread_behind(std::unique_ptr<AdapterThread>& thread) {
    if (!thread) {
        return;
    }
    thread->leave_behind();
    delete_when_ended(thread);
}

}  // namespace halvex::can
