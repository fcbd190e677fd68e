// What an adapter bus's callers and its worker thread share: the one ordered
// queue of frames to send, the link's state (running, closing, failed), its
// number and its receiver. Every member is safe to call from any thread
// unless it says it belongs to the worker thread.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>

#include "can/bus/link_origin.hpp"
#include "can/bus/receiver_slot.hpp"
#include "can/codec/can_frame.hpp"

namespace halvex::threads {
class ThreadMailbox;
}  // namespace halvex::threads

namespace halvex::can {

// A frame waiting to be sent, and what to call once the adapter has it.
struct OutgoingFrame {
    CanFrame frame;
    std::function<void()> written;
};

class AdapterLink {
public:
    // bus_name, for messages: "SLCAN bus on '/dev/ttyACM0'".
    AdapterLink(std::string bus_name, const char* thread_name)
        : _bus_name(std::move(bus_name)), _thread_name(thread_name), _id(new_link_id()) {}

    [[nodiscard]] const std::string& bus_name() const { return _bus_name; }
    [[nodiscard]] const char* thread_name() const { return _thread_name; }
    [[nodiscard]] LinkId id() const { return _id; }
    [[nodiscard]] ReceiverSlot& receiver() { return _receiver; }

    // Appends to the queue and wakes the worker thread; written, when given,
    // runs on that thread once the adapter has the frame. Throws the link's
    // failure once it failed, CanError once it is closed.
    void enqueue(const CanFrame& frame, std::function<void()> written);

    // Asks the worker thread to send what is queued, then close. Returns
    // false if closing was already asked for.
    bool begin_close();

    [[nodiscard]] std::exception_ptr failure() const;
    [[nodiscard]] bool closing() const;

    // What the opening is doing ("opening the serial port"), for the message
    // when it takes too long: a text that lives for the whole program.
    void set_open_step(const char* step) { _open_step.store(step); }
    [[nodiscard]] const char* open_step() const { return _open_step.load(); }
    // When the opening is given up on; set before the worker starts.
    void set_open_deadline(std::chrono::steady_clock::time_point deadline) { _open_deadline = deadline; }
    [[nodiscard]] std::chrono::steady_clock::time_point open_deadline() const { return _open_deadline; }

    // Worker thread: jobs run on context's thread; drain sends the queue,
    // close ends the session. A link whose closing was asked for before
    // (an opening given up on) gets its close at once.
    void attach(QObject* context, std::function<void()> drain, std::function<void()> close);
    void detach();
    std::vector<OutgoingFrame> take_outgoing();
    // Keeps the first failure; a failure while closing is part of closing.
    void record_failure(std::exception_ptr failure);
    void deliver(const CanFrame& frame) const { _receiver.deliver(frame, _thread_name); }

private:
    void post(const std::function<void()>& job);

    const std::string _bus_name;
    const char* const _thread_name;
    const LinkId _id;
    ReceiverSlot _receiver;
    mutable std::mutex _mutex;
    std::vector<OutgoingFrame> _outgoing;
    bool _drain_posted = false;
    bool _closing = false;
    std::exception_ptr _failure;
    std::atomic<const char*> _open_step{"starting its thread"};
    std::chrono::steady_clock::time_point _open_deadline = std::chrono::steady_clock::time_point::max();
    threads::ThreadMailbox* _mailbox = nullptr;  // owned by the attached context
    std::function<void()> _drain;
    std::function<void()> _close;
};

}  // namespace halvex::can
