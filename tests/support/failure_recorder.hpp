// Records what reaches the process-wide failure hook while it lives, and
// restores the handler that was there before.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "core/failure_hook.hpp"

namespace halvex::testing {

// The installed handler holds a pointer to this object, so the recorder can't be copied and must
// outlive its time as handler.
class FailureRecorder {
public:
    FailureRecorder() {
        _previous = set_failure_handler([this](std::exception_ptr failure, std::string_view thread) {
            // One lock covers both vectors, so entry i of each belongs to the same failure even
            // when threads report at once.
            std::scoped_lock lock(_mutex);
            _failures.push_back(failure);
            // Stores a string of its own, as the view need not stay valid after the call.
            _threads.emplace_back(thread);
        });
    }
    // Nested recorders must go in reverse order, or an outdated handler is put back.
    ~FailureRecorder() { set_failure_handler(_previous); }
    FailureRecorder(const FailureRecorder&) = delete;
    FailureRecorder& operator=(const FailureRecorder&) = delete;

    [[nodiscard]] std::size_t count() const {
        std::scoped_lock lock(_mutex);
        return _failures.size();
    }
    [[nodiscard]] std::exception_ptr first() const {
        std::scoped_lock lock(_mutex);
        // Null when nothing was recorded.
        return _failures.empty() ? nullptr : _failures.front();
    }
    [[nodiscard]] std::string first_thread() const {
        std::scoped_lock lock(_mutex);
        return _threads.empty() ? std::string() : _threads.front();
    }

private:
    FailureHandler _previous;
    mutable std::mutex _mutex;
    std::vector<std::exception_ptr> _failures;
    std::vector<std::string> _threads;
};

}  // namespace halvex::testing
