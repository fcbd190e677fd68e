// The access point's received messages: their form, and the buffer that the
// stack's reception thread fills and the exchanges read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace halvex::protocol {

inline constexpr std::uint8_t UNKNOWN_SOURCE = 254;  // J1939's null address

struct RxCanMessage {
    double timestamp = 0.0;
    std::uint32_t pgn = 0;
    std::vector<std::uint8_t> data;
    // The sender's address: on a vehicle bus other nodes may send the same
    // group, and only the controller's messages answer an exchange.
    std::uint8_t source = UNKNOWN_SOURCE;

    // The timestamp takes no part.
    friend bool operator==(const RxCanMessage& a, const RxCanMessage& b) { return a.pgn == b.pgn && a.data == b.data; }
    // CanMessage(timestamp=12.500000, pgn=0x1ff01, data=73a6)
    [[nodiscard]] std::string to_string() const;
};

// How far one reader has looked through the buffer: the messages appended
// after it are new to that reader. A fresh cursor has seen nothing, so its
// first look takes everything held.
struct RxCursor {
    std::uint64_t seen = 0;
};

// The received messages in arrival order, shared between the stack's
// reception thread (append) and the caller (reads, clear). Every read returns
// copies. Beyond the limit the oldest message is dropped, so an idle
// connection on a busy bus cannot grow without end; an exchange only needs
// what arrives after its own clear.
class RxMessageBuffer {
public:
    static constexpr std::size_t DEFAULT_LIMIT = 100000;

    explicit RxMessageBuffer(std::size_t limit = DEFAULT_LIMIT);

    void append(RxCanMessage message);
    void clear();
    [[nodiscard]] std::vector<RxCanMessage> all() const;
    // t_start <= timestamp <= t_end; a PGN of none matches every message.
    [[nodiscard]] std::vector<RxCanMessage> select(std::optional<std::uint32_t> pgn, double t_start,
                                                   double t_end) const;
    [[nodiscard]] std::vector<RxCanMessage> with_pgn(std::uint32_t pgn) const;
    // Blocks until the buffer holds a message of that PGN (of any PGN when
    // none) from that source (from any when none), or until deadline;
    // whether it does then.
    [[nodiscard]] bool wait_for(std::optional<std::uint32_t> pgn, std::chrono::steady_clock::time_point deadline,
                                std::optional<std::uint8_t> source = std::nullopt) const;

    // The messages held that were appended after the cursor, in arrival
    // order; the cursor moves past everything appended so far, so a reader
    // that keeps its cursor copies each message once.
    [[nodiscard]] std::vector<RxCanMessage> take_after(RxCursor& cursor) const;
    // Blocks until a message is appended after the cursor, or until deadline;
    // whether one was.
    [[nodiscard]] bool wait_after(const RxCursor& cursor, std::chrono::steady_clock::time_point deadline) const;

private:
    const std::size_t _limit;
    mutable std::mutex _lock;
    mutable std::condition_variable _arrived;
    std::deque<RxCanMessage> _messages;
    std::uint64_t _appended = 0;  // ever, clears included: the last message's number
};

}  // namespace halvex::protocol
