/*
 * Joins the buses opened under one channel name in this process. A send checks the frame, then the
 * channel stamps it and pushes a copy into every attached inbox but the sender's. Each bus has a
 * thread that pops its inbox and passes the frames to the receiver slot. Sending takes the locks
 * in the order bus state, channel, inbox.
 */
#include "can/bus/virtual_bus.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "can/bus/receiver_slot.hpp"
#include "can/bus/wall_clock.hpp"
#include "can/bus/worker_thread.hpp"
#include "can/codec/frame_check.hpp"
#include "core/errors.hpp"

namespace halvex::can {
namespace {

constexpr const char* THREAD_NAME = "can-virtual-rx";

// Frames waiting for one node's reception thread.
class Inbox {
public:
    void push(const CanFrame& frame) {
        {
            std::scoped_lock lock(_mutex);
            // Frames pushed after close() are dropped, so the queue it cleared stays empty.
            if (_closed) {
                return;
            }
            _frames.push_back(frame);
        }
        _ready.notify_one();
    }

    // Blocks until a frame is there or the inbox is closed (then empty).
    std::optional<CanFrame> pop() {
        std::unique_lock lock(_mutex);
        // The condition is tested before sleeping and after each wake-up, so a notification sent
        // before the wait began is not lost.
        _ready.wait(lock, [this] { return _closed || !_frames.empty(); });
        if (_closed) {
            return std::nullopt;
        }
        CanFrame frame = _frames.front();
        _frames.pop_front();
        return frame;
    }

    void close() {
        {
            std::scoped_lock lock(_mutex);
            _closed = true;
            _frames.clear();
        }
        _ready.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<CanFrame> _frames;
    bool _closed = false;
};

// One named bus. Sending holds its lock while the frame goes into every
// inbox, so all nodes see all frames in one and the same order.
class Channel {
public:
    void attach(const std::shared_ptr<Inbox>& inbox) {
        std::scoped_lock lock(_mutex);
        _inboxes.push_back(inbox);
    }

    void detach(const std::shared_ptr<Inbox>& inbox) {
        std::scoped_lock lock(_mutex);
        std::erase(_inboxes, inbox);
    }

    void broadcast(CanFrame frame, const Inbox* sender) {
        std::scoped_lock lock(_mutex);
        // Stamped once and under the lock, so all inboxes get the same time and stamps are taken
        // in the order of delivery.
        frame.timestamp = wall_clock_seconds();
        for (const auto& inbox : _inboxes) {
            if (inbox.get() != sender) {
                inbox->push(frame);
            }
        }
    }

private:
    std::mutex _mutex;
    std::vector<std::shared_ptr<Inbox>> _inboxes;
};

// Channels live as long as a node uses them.
std::shared_ptr<Channel> channel_named(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<Channel>> channels;
    std::scoped_lock lock(mutex);
    // Each lookup sweeps out the names whose last bus is gone, so the map does not grow with names
    // no longer used.
    std::erase_if(channels, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = channels[name];
    auto channel = slot.lock();
    // Covers a new, empty slot as well as a channel whose last owner let go after the sweep.
    if (!channel) {
        channel = std::make_shared<Channel>();
        slot = channel;
    }
    return channel;
}

class VirtualBus final : public Bus {
public:
    explicit VirtualBus(const std::string& channel)
        : _channel(channel_named(channel)),
          _inbox(std::make_shared<Inbox>()),
          _receiver(std::make_shared<ReceiverSlot>()) {
        _channel->attach(_inbox);
        // The thread shares ownership of the inbox and the slot and does not capture this, so it
        // can outlive the bus if the join below runs out of time.
        _reception.start(THREAD_NAME, [inbox = _inbox, receiver = _receiver] {
            while (auto frame = inbox->pop()) {
                receiver->deliver(*frame, THREAD_NAME);
            }
        });
    }

    ~VirtualBus() override { shutdown(); }

    void send(const CanFrame& frame) override {
        check_frame(frame);
        // Held through the broadcast: a send that passed the check is finished before shutdown()
        // can set the flag and detach.
        std::scoped_lock lock(_state_mutex);
        if (_shut_down) {
            throw CanError("The virtual CAN bus is shut down.");
        }
        _channel->broadcast(frame, _inbox.get());
    }

    void set_receiver(Receiver receiver) override { _receiver->set(std::move(receiver)); }

    void shutdown() override {
        {
            std::scoped_lock lock(_state_mutex);
            if (_shut_down) {
                return;
            }
            // Only the first caller goes on from here. Later ones return at once, perhaps before
            // the thread has ended.
            _shut_down = true;
        }
        _channel->detach(_inbox);
        // Wakes the thread out of pop(); without this an idle thread would make the join wait its
        // full time.
        _inbox->close();
        _reception.join_for(WorkerThread::DEFAULT_JOIN_TIMEOUT);
    }

private:
    std::shared_ptr<Channel> _channel;
    std::shared_ptr<Inbox> _inbox;
    std::shared_ptr<ReceiverSlot> _receiver;
    WorkerThread _reception;
    std::mutex _state_mutex;
    bool _shut_down = false;
};

}  // namespace

std::unique_ptr<Bus> open_virtual_bus(const std::string& channel) { return std::make_unique<VirtualBus>(channel); }

}  // namespace halvex::can
