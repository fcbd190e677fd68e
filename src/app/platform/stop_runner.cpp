#include "app/platform/stop_runner.hpp"

#include <atomic>
#include <future>
#include <thread>
#include <utility>

#include "can/bus/worker_thread.hpp"

namespace halvex::app {

namespace {

std::atomic<std::size_t> running_stop_threads{0};

void run_stop(std::function<void()>& stop) noexcept {
    try {
        stop();
    } catch (...) {
        // A link that failed may fail once more while it is shut down.
    }
    // Whatever the stop held (the access point itself) goes here, on this
    // thread, not on the caller's.
    stop = nullptr;
}

}  // namespace

bool stop_in_background(std::function<void()> stop, std::optional<std::chrono::milliseconds> wait_bound) {
    std::promise<void> finished;
    std::future<void> finished_signal = finished.get_future();
    running_stop_threads.fetch_add(1);
    try {
        std::thread([stop = std::move(stop), finished = std::move(finished)]() mutable {
            run_stop(stop);
            std::promise<void>(std::move(finished)).set_value();
            // Last: after this the thread touches nothing shared.
            running_stop_threads.fetch_sub(1);
        }).detach();
    } catch (...) {
        running_stop_threads.fetch_sub(1);
        throw;
    }
    if (!wait_bound) {
        return false;
    }
    return finished_signal.wait_for(*wait_bound) == std::future_status::ready;
}

std::size_t unfinished_stop_threads() noexcept { return running_stop_threads.load(); }

int finish_program(int status) {
    if (unfinished_stop_threads() == 0 && can::threads_left_behind() == 0) {
        return status;
    }
    end_process_at_once(status);
}

}  // namespace halvex::app
