/*
 * Holds received messages in a bounded queue that readers can search, or follow with a cursor.
 * append raises _appended for each message, and the cursor methods work from that count, so drops
 * and clears do not upset a reader's place. One mutex guards both queue and count, and reads copy
 * while holding it, so a large copy delays append.
 */
#include "protocol/access_point/rx_message_buffer.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace halvex::protocol {

std::string RxCanMessage::to_string() const {
    return fmt::format("CanMessage(timestamp={:.6f}, pgn={:#x}, data={:02x})", timestamp, pgn, fmt::join(data, ""));
}

// A limit of 0 becomes 1; otherwise append would pop from an empty queue.
RxMessageBuffer::RxMessageBuffer(std::size_t limit) : _limit(limit == 0 ? 1 : limit) {}

void RxMessageBuffer::append(RxCanMessage message) {
    std::scoped_lock lock(_lock);
    if (_messages.size() >= _limit) {
        _messages.pop_front();
    }
    _messages.push_back(std::move(message));
    ++_appended;
    // Wakes every waiter, since each tests its own condition and a single wake-up could go to one
    // waiting for another PGN.
    _arrived.notify_all();
}

// Leaves _appended alone, so existing cursors stay valid.
void RxMessageBuffer::clear() {
    std::scoped_lock lock(_lock);
    _messages.clear();
}

std::vector<RxCanMessage> RxMessageBuffer::all() const {
    std::scoped_lock lock(_lock);
    return {_messages.begin(), _messages.end()};
}

std::vector<RxCanMessage> RxMessageBuffer::select(std::optional<std::uint32_t> pgn, double t_start,
                                                  double t_end) const {
    std::vector<RxCanMessage> selected;
    std::scoped_lock lock(_lock);
    for (const auto& message : _messages) {
        if ((!pgn || message.pgn == *pgn) && t_start <= message.timestamp && message.timestamp <= t_end) {
            selected.push_back(message);
        }
    }
    return selected;
}

std::vector<RxCanMessage> RxMessageBuffer::with_pgn(std::uint32_t pgn) const {
    std::vector<RxCanMessage> selected;
    std::scoped_lock lock(_lock);
    for (const auto& message : _messages) {
        if (message.pgn == pgn) {
            selected.push_back(message);
        }
    }
    return selected;
}

bool RxMessageBuffer::wait_for(std::optional<std::uint32_t> pgn, std::chrono::steady_clock::time_point deadline,
                               std::optional<std::uint8_t> source) const {
    std::unique_lock lock(_lock);
    // The condition is tested before sleeping, so a matching message already held returns at once.
    return _arrived.wait_until(lock, deadline, [&] {
        return std::any_of(_messages.begin(), _messages.end(), [&](const RxCanMessage& message) {
            return (!pgn || message.pgn == *pgn) && (!source || message.source == *source);
        });
    });
}

// The held messages are numbered _appended - size + 1 up to _appended.
std::vector<RxCanMessage> RxMessageBuffer::take_after(RxCursor& cursor) const {
    std::scoped_lock lock(_lock);
    const std::uint64_t first_held = _appended - _messages.size() + 1;
    // With 10 appended and 4 held, first_held is 7: a cursor at 8 skips two and gets 9 and 10,
    // while one at 3 gets 7 to 10, the dropped 4 to 6 being lost to it.
    const std::uint64_t skip = cursor.seen < first_held ? 0 : cursor.seen - first_held + 1;
    cursor.seen = _appended;
    if (skip >= _messages.size()) {
        return {};
    }
    return {_messages.begin() + static_cast<std::ptrdiff_t>(skip), _messages.end()};
}

bool RxMessageBuffer::wait_after(const RxCursor& cursor, std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(_lock);
    // Compares counts only, so it can return true for a message cleared since, and take_after then
    // returns nothing.
    return _arrived.wait_until(lock, deadline, [&] { return _appended > cursor.seen; });
}

}  // namespace halvex::protocol
