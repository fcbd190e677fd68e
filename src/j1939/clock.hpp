// The monotonic clock behind claim timers and transport time-outs, as a seam
// so that tests and the fuzz driver can set the time themselves.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace halvex::j1939 {

using TimePoint = std::chrono::steady_clock::time_point;

// The earliest deadline among map values that carry one in `deadline`.
template <typename SessionMap>
[[nodiscard]] std::optional<TimePoint> earliest_deadline(const SessionMap& sessions) {
    std::optional<TimePoint> earliest;
    for (const auto& entry : sessions) {
        if (!earliest || entry.second.deadline < *earliest) {
            earliest = entry.second.deadline;
        }
    }
    return earliest;
}

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual TimePoint now() const = 0;
    // Blocks the timer thread until deadline on this clock (forever when
    // empty) or until wake is notified; may return early.
    virtual void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            std::optional<TimePoint> deadline) const = 0;
};

class SteadyClock final : public Clock {
public:
    [[nodiscard]] TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                    std::optional<TimePoint> deadline) const override;
};

// Time moves only when advanced. The waiting thread looks again every
// millisecond of real time, so an advance takes effect promptly.
class ManualClock final : public Clock {
public:
    [[nodiscard]] TimePoint now() const override {
        return TimePoint(std::chrono::steady_clock::duration(_ticks.load()));
    }
    void advance(std::chrono::steady_clock::duration step) { _ticks += step.count(); }
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                    std::optional<TimePoint> deadline) const override;

private:
    // Starts well away from the epoch so that "now minus a time-out" stays meaningful.
    std::atomic<std::chrono::steady_clock::rep> _ticks{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::hours(1)).count()};
};

}  // namespace halvex::j1939
