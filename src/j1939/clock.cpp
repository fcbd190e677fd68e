/*
 * Puts the timer thread to sleep on the caller's condition variable, either until a steady-clock
 * deadline or, under manual time, in short slices of real time.
 */
#include "j1939/clock.hpp"

namespace halvex::j1939 {

void SteadyClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                             std::optional<TimePoint> deadline) const {
    if (deadline) {
        wake.wait_until(lock, *deadline);
    } else {
        wake.wait(lock);
    }
}

void ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                             std::optional<TimePoint> deadline) const {
    // A deadline equal to now already counts as due.
    if (deadline && *deadline <= now()) {
        return;
    }
    wake.wait_for(lock, std::chrono::milliseconds(1));
}

}  // namespace halvex::j1939
