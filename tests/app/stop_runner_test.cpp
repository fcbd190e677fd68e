// Stopping on a detached thread: the caller waits only as long as it chose to.
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "app/platform/stop_runner.hpp"

namespace halvex::app {
namespace {

using namespace std::chrono_literals;

// Polls until done or a generous deadline passes.
template <typename Condition>
bool eventually(Condition done, std::chrono::milliseconds deadline = 10s) {
    // The steady clock does not jump when the system time is set, so the deadline stays a true
    // span.
    const auto until = std::chrono::steady_clock::now() + deadline;
    // The condition is tested before the clock, so one that already holds returns true without a
    // sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(StopRunner, WaitsForAStopThatFinishes) {
    std::atomic<bool> stopped{false};
    EXPECT_TRUE(stop_in_background([&] { stopped = true; }, 10s));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(eventually([] { return unfinished_stop_threads() == 0; }));
}

TEST(StopRunner, GivesUpOnAHangingStopAndCountsItUntilItEnds) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The stop blocks until set_value below, so the 50 ms must run out; false means the caller
    // gave up waiting, not that the stop failed.
    EXPECT_FALSE(stop_in_background([released] { released.wait(); }, 50ms));
    EXPECT_EQ(unfinished_stop_threads(), 1U);
    release.set_value();
    EXPECT_TRUE(eventually([] { return unfinished_stop_threads() == 0; }));
}

TEST(StopRunner, WithoutABoundReturnsAtOnceAndStillRunsTheStop) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stopped{false};
    // The release comes only after this call, so a call that waited for the stop would hang here.
    EXPECT_FALSE(stop_in_background(
        [released, &stopped] {
            released.wait();
            stopped = true;
        },
        std::nullopt));
    release.set_value();
    // The stop writes to a local variable by reference, so the test must see the thread finished
    // before it returns.
    EXPECT_TRUE(eventually([&] { return stopped.load() && unfinished_stop_threads() == 0; }));
}

TEST(StopRunner, AFailingStopEndsItsThreadQuietly) {
    EXPECT_TRUE(stop_in_background([] { throw std::runtime_error("link already gone"); }, 10s));
    EXPECT_TRUE(eventually([] { return unfinished_stop_threads() == 0; }));
}

TEST(StopRunner, ReleasesWhatTheStopHoldsOnItsOwnThread) {
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    // The move leaves the closure as the only owner, so the weak pointer expires once the last
    // copy of the closure is destroyed, which may be after the call returns.
    EXPECT_TRUE(stop_in_background([held = std::move(held)] { EXPECT_EQ(*held, 7); }, 10s));
    EXPECT_TRUE(eventually([&] { return watch.expired(); }));
}

}  // namespace
}  // namespace halvex::app
