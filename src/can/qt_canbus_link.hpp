// What a Qt SerialBus bus's callers and its device thread share: the one
// ordered queue of frames to send, the link's state (running, closing,
// failed) and the reception counts. Every member is safe to call from any
// thread unless it says it belongs to the device thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "can/can_frame.hpp"
#include "can/receiver_slot.hpp"

namespace halvex::can {

class ThreadMailbox;

inline constexpr const char* QT_CANBUS_THREAD_NAME = "can-qt-io";

// What arrived from the adapter. Only extended data frames of at most eight
// bytes are handed on (J1939 uses nothing else); the rest is counted here.
struct QtCanBusCounts {
    std::uint64_t delivered = 0;
    std::uint64_t error_frames = 0;
    std::uint64_t remote_frames = 0;
    std::uint64_t standard_frames = 0;
    std::uint64_t own_echoes = 0;
    std::uint64_t other_frames = 0;  // flexible data rate, invalid, unknown
};

class QtCanBusLink {
public:
    QtCanBusLink(std::string kind, std::string channel) : _kind(std::move(kind)), _channel(std::move(channel)) {}

    [[nodiscard]] const std::string& kind() const { return _kind; }
    [[nodiscard]] const std::string& channel() const { return _channel; }
    // "virtualcan 'can0'", for messages.
    [[nodiscard]] std::string label() const { return _kind + " '" + _channel + "'"; }
    [[nodiscard]] ReceiverSlot& receiver() { return _receiver; }

    // Appends to the queue and wakes the device thread. Throws the link's
    // CanError once it failed, or a CanError once it is closed.
    void enqueue(const CanFrame& frame);

    // Asks the device thread to send what is queued, then close. Returns false
    // if closing was already asked for.
    bool begin_close();

    [[nodiscard]] QtCanBusCounts counts() const;

    // Device thread: jobs run on context's thread; drain sends the queue,
    // close ends the session.
    void attach(QObject* context, std::function<void()> drain, std::function<void()> close);
    void detach();
    std::vector<CanFrame> take_outgoing();
    // Keeps the first failure; a failure while closing is part of closing.
    void record_failure(const std::string& text);
    [[nodiscard]] std::optional<std::string> failure() const;
    [[nodiscard]] bool closing() const;
    void update_counts(const QtCanBusCounts& counts);

private:
    void post(const std::function<void()>& job);

    const std::string _kind;
    const std::string _channel;
    ReceiverSlot _receiver;
    mutable std::mutex _mutex;
    std::vector<CanFrame> _outgoing;
    bool _drain_posted = false;
    bool _closing = false;
    std::optional<std::string> _failure;
    ThreadMailbox* _mailbox = nullptr;  // owned by the attached context
    std::function<void()> _drain;
    std::function<void()> _close;
    QtCanBusCounts _counts;
};

}  // namespace halvex::can
