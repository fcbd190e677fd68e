/*
 * Runs an adapter's work on its own thread and ends that thread with a bounded wait. The end is
 * published under a lock that both the join and the destructor take; a thread that cannot be
 * joined is left to delete itself.
 */
#include "can/qt_thread_join.hpp"

#include <utility>

#include <QDeadlineTimer>
#include <QObject>

#include "can/worker_thread.hpp"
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
}

bool AdapterThread::join_within(std::chrono::milliseconds bound) {
    if (!wait(QDeadlineTimer(bound.count()))) {
        return false;
    }
    const std::scoped_lock lock(_end_lock);
    // wait() also returns true for a thread that was never started; the flag tells that apart.
    return _ended;
}

void join_adapter_thread(std::unique_ptr<AdapterThread>& thread, std::string_view late_warning) {
    if (!thread) {
        return;
    }
    const bool own_thread = QThread::currentThread() == thread.get();
    if (!own_thread && thread->join_within(WorkerThread::DEFAULT_JOIN_TIMEOUT)) {
        thread.reset();
        return;
    }
    if (!own_thread) {
        diagnostics_logger(CAN_DIAGNOSTICS)->warn("{}", late_warning);
    }
    // Destroying a QThread that is still running aborts the program, so ownership is given up and
    // the caller's pointer ends null here too.
    AdapterThread* leaving = thread.release();
    QObject::connect(leaving, &QThread::finished, leaving, &QObject::deleteLater);
}

}  // namespace halvex::can
