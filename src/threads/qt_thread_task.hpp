// Work that uses Qt and must not hold up the window's start runs on a QThread
// of its own, never on a std::thread: MinGW-w64 destroys a POSIX thread's
// thread-local storage before the thread-local destructors that Qt registered
// on it run, so a std::thread that touched Qt crashes as it ends on Windows.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include <QThread>

namespace halvex::threads {

// Starts task on a new QThread, which deletes itself once the task is done
// and the event loop of the caller's thread runs; the result comes through
// the returned future.
template <typename Task>
[[nodiscard]] std::future<std::invoke_result_t<Task>> run_on_qt_thread(Task task) {
    using Result = std::invoke_result_t<Task>;
    auto job = std::make_shared<std::packaged_task<Result()>>(std::move(task));
    std::future<Result> result = job->get_future();
    QThread* thread = QThread::create([job] { (*job)(); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return result;
}

}  // namespace halvex::threads
