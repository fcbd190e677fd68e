/*
 * Stands in for a CAN link: frames the Ecu sends are queued for the test, and frames the test
 * injects go to the receiver the Ecu has set. One mutex guards the queue, the receiver, the flags
 * and the held notices. Callbacks are copied or moved out and run without the lock, because they
 * may come back into this class.
 */
#include "j1939/scripted_bus.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace halvex::j1939::testing {

// A refused frame throws before it is queued, so the test will not find it among the sent ones. A
// shut-down bus is reported ahead of a failing one.
void BusScript::record(const can::CanFrame& frame) {
    std::scoped_lock lock(_mutex);
    if (_shut_down) {
        throw CanError("The bus is shut down.");
    }
    if (_failing) {
        throw CanError("The adapter is gone.");
    }
    _unread.push_back(SentFrame{frame, std::chrono::steady_clock::now()});
    _sent.notify_all();
}

// Runs the receiver on the caller's thread. If it answers by sending, record takes the same mutex,
// so calling it under the lock would deadlock. Without a receiver the frame is dropped.
void BusScript::inject(const can::CanFrame& frame) {
    can::Bus::Receiver receiver;
    {
        std::scoped_lock lock(_mutex);
        receiver = _receiver;
    }
    if (receiver) {
        receiver(frame);
    }
}

void BusScript::set_receiver(can::Bus::Receiver receiver) {
    std::scoped_lock lock(_mutex);
    _receiver = std::move(receiver);
}

void BusScript::fail_sends(bool fail) {
    std::scoped_lock lock(_mutex);
    _failing = fail;
}

void BusScript::hold_written_notices(bool hold) {
    std::scoped_lock lock(_mutex);
    _holding_notices = hold;
}

bool BusScript::record_reporting_written(const can::CanFrame& frame, std::function<void()> written) {
    // record locks the mutex itself, so it must run before the lock below. If it throws, no notice
    // is kept.
    record(frame);
    std::scoped_lock lock(_mutex);
    if (!_holding_notices) {
        // The notice is not kept and is not called from here.
        return false;
    }
    _notices.push_back(std::move(written));
    return true;
}

bool BusScript::release_written_notice() {
    std::function<void()> notice;
    {
        std::scoped_lock lock(_mutex);
        if (_notices.empty()) {
            return false;
        }
        notice = std::move(_notices.front());
        _notices.pop_front();
    }
    // Called after the lock is released, since a notice may lead to the next send.
    notice();
    return true;
}

void BusScript::mark_shut_down() {
    std::scoped_lock lock(_mutex);
    _shut_down = true;
    // Later injects are dropped, while frames already recorded can still be taken.
    _receiver = nullptr;
}

bool BusScript::shut_down() const {
    std::scoped_lock lock(_mutex);
    return _shut_down;
}

// Takes frames in the order they were sent; an empty result means that bound ran out.
std::optional<SentFrame> BusScript::next_sent(std::chrono::milliseconds bound) {
    std::unique_lock lock(_mutex);
    if (!_sent.wait_for(lock, bound, [&] { return !_unread.empty(); })) {
        return std::nullopt;
    }
    SentFrame next = _unread.front();
    _unread.pop_front();
    return next;
}

std::vector<SentFrame> BusScript::take_sent() {
    std::scoped_lock lock(_mutex);
    std::vector<SentFrame> all(_unread.begin(), _unread.end());
    _unread.clear();
    return all;
}

can::CanFrame make_frame(const CanId& id, std::vector<std::uint8_t> bytes, double timestamp) {
    can::CanFrame frame;
    frame.id = id.encode();
    frame.extended = true;
    // Bytes beyond the frame's capacity are cut off without an error, and an empty vector gives
    // length 0.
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
