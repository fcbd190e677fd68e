/*
 * Runs a body on a thread and lets the owner wait for it with a time limit. Both sides share a
 * Completion: the thread marks it finished, and join_for waits on it, then joins or, past the
 * limit, detaches. A thread that outlasts the limit stays in a process-wide count until it ends.
 */
#include "can/bus/worker_thread.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/diagnostics.hpp"
#include "core/failure_hook.hpp"

namespace halvex::can {

namespace {

std::atomic<std::size_t> left_behind{0};

}  // namespace

std::size_t threads_left_behind() noexcept { return left_behind.load(); }

void detail::count_threads_left_behind(int change) noexcept {
    if (change > 0) {
        left_behind.fetch_add(1);
    } else {
        left_behind.fetch_sub(1);
    }
}

struct WorkerThread::Completion {
    std::mutex mutex;
    std::condition_variable finished_cv;
    bool finished = false;
    bool left_behind = false;

    void mark_finished() {
        {
            std::scoped_lock lock(mutex);
            finished = true;
            // This and leave_behind() hold the same mutex, so a thread counted there is taken off
            // here, and one that finished first is not counted.
            if (left_behind) {
                detail::count_threads_left_behind(-1);
            }
        }
        finished_cv.notify_all();
    }

    // Counted until it finishes, unless it has finished already.
    void leave_behind() {
        std::scoped_lock lock(mutex);
        if (!finished && !left_behind) {
            left_behind = true;
            detail::count_threads_left_behind(+1);
        }
    }

    bool wait_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return finished_cv.wait_for(lock, timeout, [this] { return finished; });
    }
};

WorkerThread::~WorkerThread() { join_for(DEFAULT_JOIN_TIMEOUT); }

void WorkerThread::start(std::string name, std::function<void()> body) {
    _name = std::move(name);
    _completion = std::make_shared<Completion>();
    // Assigning over a joinable std::thread terminates the program, so a second start needs a
    // join_for first.
    _thread = std::thread([completion = _completion, name = _name, body = std::move(body)] {
        run_reporting_failures(name, body);
        completion->mark_finished();
    });
}

bool WorkerThread::running_on_this_thread() const {
    return _thread.joinable() && _thread.get_id() == std::this_thread::get_id();
}

bool WorkerThread::join_for(std::chrono::milliseconds timeout) {
    if (!_thread.joinable()) {
        return true;
    }
    // A thread cannot join itself. The body is still running here, hence the false.
    if (running_on_this_thread()) {
        _thread.detach();
        return false;
    }
    if (_completion->wait_for(timeout)) {
        // The body is done, so this waits only for the thread's last steps.
        _thread.join();
        return true;
    }
    diagnostics_logger(CAN_DIAGNOSTICS)
        ->warn("Thread {} did not end within {} ms; leaving it behind.", _name, timeout.count());
    _completion->leave_behind();
    _thread.detach();
    return false;
}

}  // namespace halvex::can
