#include "can/qt_thread_join.hpp"

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

#include "can/worker_thread.hpp"
#include "core/diagnostics.hpp"

namespace halvex::can {

void join_adapter_thread(std::unique_ptr<QThread>& thread, std::string_view late_warning) {
    if (!thread) {
        return;
    }
    const bool own_thread = QThread::currentThread() == thread.get();
    if (!own_thread && thread->wait(QDeadlineTimer(WorkerThread::DEFAULT_JOIN_TIMEOUT.count()))) {
        thread.reset();
        return;
    }
    if (!own_thread) {
        diagnostics_logger(CAN_DIAGNOSTICS)->warn("{}", late_warning);
    }
    QThread* leaving = thread.release();
    QObject::connect(leaving, &QThread::finished, leaving, &QObject::deleteLater);
}

}  // namespace halvex::can
