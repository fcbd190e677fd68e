// Polls a condition until it holds or a generous deadline passes, so tests
// hold on a loaded machine without sleeping a fixed time.
#pragma once

#include <chrono>
#include <thread>

namespace halvex::testing {

template <typename Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace halvex::testing
