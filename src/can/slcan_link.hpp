// What an SLCAN bus's callers and its port thread share: the one ordered queue
// of bytes to send, the link's state (running, closing, failed) and the
// adapter's reply counts. Every member is safe to call from any thread unless
// it says it belongs to the port thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "can/link_origin.hpp"
#include "can/receiver_slot.hpp"
#include "can/slcan_line_reader.hpp"

namespace halvex::can {

class ThreadMailbox;

inline constexpr const char* SLCAN_THREAD_NAME = "can-slcan-io";

class SlcanLink {
public:
    SlcanLink(std::string channel, std::uint32_t bitrate)
        : _channel(std::move(channel)), _bitrate(bitrate), _id(new_link_id()) {}

    [[nodiscard]] const std::string& channel() const { return _channel; }
    [[nodiscard]] std::uint32_t bitrate() const { return _bitrate; }
    [[nodiscard]] LinkId id() const { return _id; }
    [[nodiscard]] ReceiverSlot& receiver() { return _receiver; }

    // Appends encoded bytes to the queue and wakes the port thread; written,
    // when given, runs on the port thread once the bytes have been handed to
    // the serial port's driver. Throws the link's failure once it failed,
    // CanError once it is closed.
    void enqueue(const std::string& bytes, std::function<void()> written = {});

    // What drain takes from the queue: the bytes, and where each written
    // notice falls due (the end of its bytes, counted from the first).
    struct Outgoing {
        std::string bytes;
        std::vector<std::pair<std::size_t, std::function<void()>>> written;
    };

    // Asks the port thread to send what is queued, then close. Returns false
    // if closing was already asked for.
    bool begin_close();

    [[nodiscard]] slcan::ReaderCounts counts() const;

    // Port thread: jobs run on context's thread; drain sends the queue, close
    // ends the session.
    void attach(QObject* context, std::function<void()> drain, std::function<void()> close);
    void detach();
    Outgoing take_outgoing();
    // Keeps the first failure; a failure while closing is part of closing.
    void record_failure(std::exception_ptr failure);
    [[nodiscard]] std::exception_ptr failure() const;
    void update_counts(const slcan::ReaderCounts& counts);
    // A frame the adapter answered with an error instead of sending it.
    void count_refused_frame() { _refused_frames.fetch_add(1, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t refused_frames() const { return _refused_frames.load(std::memory_order_relaxed); }

private:
    void post(const std::function<void()>& job);

    const std::string _channel;
    const std::uint32_t _bitrate;
    const LinkId _id;
    ReceiverSlot _receiver;
    mutable std::mutex _mutex;
    Outgoing _outgoing;
    bool _drain_posted = false;
    bool _closing = false;
    std::exception_ptr _failure;
    ThreadMailbox* _mailbox = nullptr;  // owned by the attached context
    std::function<void()> _drain;
    std::function<void()> _close;
    slcan::ReaderCounts _counts;
    std::atomic<std::uint64_t> _refused_frames{0};
};

}  // namespace halvex::can
