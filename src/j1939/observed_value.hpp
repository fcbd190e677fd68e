// A value that other threads read at any time and may wait on: every store
// wakes the waiters, so a caller learns of a change the moment it is made
// instead of at its next look.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace halvex::j1939 {

template <typename T>
class ObservedValue {
public:
    explicit ObservedValue(T initial) : _value(initial) {}
    ObservedValue(const ObservedValue&) = delete;
    ObservedValue& operator=(const ObservedValue&) = delete;

    ObservedValue& operator=(T value) {
        {
            // Under the lock, so that a waiter between its test and its sleep
            // cannot miss the change.
            std::scoped_lock lock(_mutex);
            _value.store(value);
        }
        _changed.notify_all();
        return *this;
    }

    // Implicit, so that it reads like the plain value it stands for.
    operator T() const noexcept { return _value.load(); }

    // The value once it differs from from, or at deadline, whichever is first.
    T wait_for_change(T from, std::chrono::steady_clock::time_point deadline) const {
        std::unique_lock lock(_mutex);
        _changed.wait_until(lock, deadline, [&] { return _value.load() != from; });
        return _value.load();
    }

private:
    std::atomic<T> _value;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
};

}  // namespace halvex::j1939
