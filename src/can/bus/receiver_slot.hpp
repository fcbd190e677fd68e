// Holds a bus's receiver so that it can be replaced from any thread while the
// reception thread calls it (a frame already being delivered still finishes
// with the old one). A receiver that throws does not stop reception: its
// failure goes to the failure hook and the next frame is delivered.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "can/bus/bus.hpp"
#include "core/failure_hook.hpp"

namespace halvex::can {

class ReceiverSlot {
public:
    void set(Bus::Receiver receiver) {
        auto next = receiver ? std::make_shared<const Bus::Receiver>(std::move(receiver)) : nullptr;
        std::scoped_lock lock(_mutex);
        _receiver = std::move(next);
    }

    void deliver(const CanFrame& frame, std::string_view thread_name) const {
        std::shared_ptr<const Bus::Receiver> receiver;
        {
            std::scoped_lock lock(_mutex);
            receiver = _receiver;
        }
        if (receiver) {
            run_reporting_failures(thread_name, [&] { (*receiver)(frame); });
        }
    }

private:
    mutable std::mutex _mutex;
    std::shared_ptr<const Bus::Receiver> _receiver;
};

}  // namespace halvex::can
