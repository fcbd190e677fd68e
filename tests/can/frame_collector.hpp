// Collects frames a bus delivers on its reception thread, so that a test can
// wait (with a generous deadline) until the frames it expects have arrived.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "can/bus/bus.hpp"

namespace halvex::can::testing {

inline constexpr std::chrono::seconds ARRIVAL_DEADLINE{10};

class FrameCollector {
public:
    Bus::Receiver receiver() {
        return [this](const CanFrame& frame) {
            {
                std::scoped_lock lock(_mutex);
                _frames.push_back(frame);
                _threads.push_back(std::this_thread::get_id());
            }
            _arrived.notify_all();
        };
    }

    // Waits until at least count frames are there; returns them all.
    std::vector<CanFrame> wait_for(std::size_t count, std::chrono::milliseconds deadline = ARRIVAL_DEADLINE) {
        std::unique_lock lock(_mutex);
        _arrived.wait_for(lock, deadline, [&] { return _frames.size() >= count; });
        return _frames;
    }

    std::vector<CanFrame> frames() const {
        std::scoped_lock lock(_mutex);
        return _frames;
    }

    std::vector<std::thread::id> threads() const {
        std::scoped_lock lock(_mutex);
        return _threads;
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _arrived;
    std::vector<CanFrame> _frames;
    std::vector<std::thread::id> _threads;
};

inline CanFrame extended_frame(std::uint32_t id, std::vector<std::uint8_t> bytes) {
    CanFrame frame;
    frame.id = id;
    frame.extended = true;
    frame.dlc = static_cast<std::uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && i < frame.data.size(); ++i) {
        frame.data[i] = bytes[i];
    }
    return frame;
}

inline CanFrame standard_frame(std::uint32_t id, std::vector<std::uint8_t> bytes) {
    CanFrame frame = extended_frame(id, std::move(bytes));
    frame.extended = false;
    return frame;
}

inline CanFrame remote_frame(CanFrame frame, std::uint8_t dlc) {
    frame.remote = true;
    frame.dlc = dlc;
    return frame;
}

}  // namespace halvex::can::testing
