#include "j1939/scripted_bus.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace halvex::j1939::testing {

void BusScript::record(const can::CanFrame& frame) {
    std::scoped_lock lock(mutex_);
    if (shut_down_) {
        throw CanError("The bus is shut down.");
    }
    if (failing_) {
        throw CanError("The adapter is gone.");
    }
    unread_.push_back(SentFrame{frame, std::chrono::steady_clock::now()});
    sent_.notify_all();
}

void BusScript::inject(const can::CanFrame& frame) {
    can::Bus::Receiver receiver;
    {
        std::scoped_lock lock(mutex_);
        receiver = receiver_;
    }
    if (receiver) {
        receiver(frame);
    }
}

void BusScript::set_receiver(can::Bus::Receiver receiver) {
    std::scoped_lock lock(mutex_);
    receiver_ = std::move(receiver);
}

void BusScript::fail_sends(bool fail) {
    std::scoped_lock lock(mutex_);
    failing_ = fail;
}

void BusScript::mark_shut_down() {
    std::scoped_lock lock(mutex_);
    shut_down_ = true;
    receiver_ = nullptr;
}

bool BusScript::shut_down() const {
    std::scoped_lock lock(mutex_);
    return shut_down_;
}

std::optional<SentFrame> BusScript::next_sent(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    if (!sent_.wait_for(lock, bound, [&] { return !unread_.empty(); })) {
        return std::nullopt;
    }
    SentFrame next = unread_.front();
    unread_.pop_front();
    return next;
}

std::vector<SentFrame> BusScript::take_sent() {
    std::scoped_lock lock(mutex_);
    std::vector<SentFrame> all(unread_.begin(), unread_.end());
    unread_.clear();
    return all;
}

can::CanFrame make_frame(const CanId& id, std::vector<std::uint8_t> bytes, double timestamp) {
    can::CanFrame frame;
    frame.id = id.encode();
    frame.extended = true;
    frame.dlc = static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size(), frame.data.size()));
    std::copy_n(bytes.begin(), frame.dlc, frame.data.begin());
    frame.timestamp = timestamp;
    return frame;
}

can::CanFrame make_frame(std::uint32_t pgn, std::uint8_t priority, std::uint8_t source, std::uint8_t destination,
                         std::vector<std::uint8_t> bytes, double timestamp) {
    return make_frame(CanId::for_pgn(pgn, priority, source, destination), std::move(bytes), timestamp);
}

}  // namespace halvex::j1939::testing
