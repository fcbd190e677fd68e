/*
 * Runs a body on its own thread and waits for its end with a time limit, which std::thread::join
 * does not offer. The thread marks a shared completion after the body; join_for waits on that,
 * then joins, or detaches if time runs out.
 */
#include "can/worker_thread.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/diagnostics.hpp"
#include "core/failure_hook.hpp"

namespace halvex::can {

struct WorkerThread::Completion {
    std::mutex mutex;
    std::condition_variable finished_cv;
    bool finished = false;

    void mark_finished() {
        {
            std::scoped_lock lock(mutex);
            finished = true;
        }
        finished_cv.notify_all();
    }

    bool wait_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return finished_cv.wait_for(lock, timeout, [this] { return finished; });
    }
};

WorkerThread::~WorkerThread() { join_for(DEFAULT_JOIN_TIMEOUT); }

void WorkerThread::start(std::string name, std::function<void()> body) {
    name_ = std::move(name);
    completion_ = std::make_shared<Completion>();
    // The closure owns copies of all it needs, so a detached thread can outlive this object. An
    // earlier thread must be joined or detached first, since assigning over a joinable std::thread
    // terminates the program.
    thread_ = std::thread([completion = completion_, name = name_, body = std::move(body)] {
        run_reporting_failures(name, body);
        completion->mark_finished();
    });
}

bool WorkerThread::running_on_this_thread() const {
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

bool WorkerThread::join_for(std::chrono::milliseconds timeout) {
    if (!thread_.joinable()) {
        return true;
    }
    // A thread cannot join itself.
    if (running_on_this_thread()) {
        thread_.detach();
        return false;
    }
    if (completion_->wait_for(timeout)) {
        thread_.join();
        return true;
    }
    diagnostics_logger(CAN_DIAGNOSTICS)
        ->warn("Thread {} did not end within {} ms; leaving it behind.", name_, timeout.count());
    thread_.detach();
    return false;
}

}  // namespace halvex::can
