// A background thread of the CAN layer that can be joined with a bound.
//
// The body runs through run_reporting_failures, so whatever it throws reaches
// the process-wide failure hook. If the body does not finish in time (a
// receiver that blocks), the thread is detached rather than waited for
// forever; the body must therefore only touch state it shares ownership of.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace halvex::can {

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Joins with the default bound if still running.
    ~WorkerThread();

    void start(std::string name, std::function<void()> body);

    // Waits at most timeout for the body to end, then joins it; otherwise, or
    // when called from the thread itself, detaches it. Returns whether it ended.
    bool join_for(std::chrono::milliseconds timeout);

    [[nodiscard]] bool running_on_this_thread() const;

    static constexpr std::chrono::milliseconds DEFAULT_JOIN_TIMEOUT{2000};

private:
    struct Completion;
    std::shared_ptr<Completion> _completion;
    std::thread _thread;
    std::string _name;
};

// How many threads of the CAN layer were left behind (a join or an opening
// that took too long) and still run. The end of the program neither waits for
// them nor may run its exit code beside them (see finish_program).
[[nodiscard]] std::size_t threads_left_behind() noexcept;

namespace detail {
// One more thread left behind (+1), or one of them ended (-1).
void count_threads_left_behind(int change) noexcept;
}  // namespace detail

}  // namespace halvex::can
