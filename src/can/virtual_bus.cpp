/*
 * Connects the nodes of one process that open the same channel name, so that a frame sent by one
 * reaches the others. A send stamps the frame and queues a copy in every other attached inbox;
 * each node's reception thread takes frames from its own inbox and passes them to the receiver
 * slot. That thread shares ownership of inbox and slot and does not use the bus object, so it may
 * outlive the bus when a join times out.
 */
#include "can/virtual_bus.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "can/frame_check.hpp"
#include "can/receiver_slot.hpp"
#include "can/wall_clock.hpp"
#include "can/worker_thread.hpp"
#include "core/errors.hpp"

namespace halvex::can {
namespace {

constexpr const char* THREAD_NAME = "can-virtual-rx";

// Frames waiting for one node's reception thread.
class Inbox {
public:
    void push(const CanFrame& frame) {
        {
            std::scoped_lock lock(mutex_);
            // A push after close is dropped, so the queue emptied by close stays empty.
            if (closed_) {
                return;
            }
            frames_.push_back(frame);
        }
        ready_.notify_one();
    }

    // Blocks until a frame is there or the inbox is closed (then empty).
    std::optional<CanFrame> pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !frames_.empty(); });
        // Closing wins over waiting frames: they are discarded, not delivered, and the reception
        // loop ends.
        if (closed_) {
            return std::nullopt;
        }
        CanFrame frame = frames_.front();
        frames_.pop_front();
        return frame;
    }

    void close() {
        {
            std::scoped_lock lock(mutex_);
            closed_ = true;
            frames_.clear();
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CanFrame> frames_;
    bool closed_ = false;
};

// One named bus. Sending holds its lock while the frame goes into every
// inbox, so all nodes see all frames in one and the same order.
class Channel {
public:
    void attach(const std::shared_ptr<Inbox>& inbox) {
        std::scoped_lock lock(mutex_);
        inboxes_.push_back(inbox);
    }

    void detach(const std::shared_ptr<Inbox>& inbox) {
        std::scoped_lock lock(mutex_);
        std::erase(inboxes_, inbox);
    }

    // Taken by value so that the stamp does not touch the sender's frame. The stamp is set under
    // the lock, once for all receivers. Only queueing happens here; receivers run on their own
    // threads, without this lock.
    void broadcast(CanFrame frame, const Inbox* sender) {
        std::scoped_lock lock(mutex_);
        frame.timestamp = wall_clock_seconds();
        for (const auto& inbox : inboxes_) {
            if (inbox.get() != sender) {
                inbox->push(frame);
            }
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Inbox>> inboxes_;
};

// Channels live as long as a node uses them.
std::shared_ptr<Channel> channel_named(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<Channel>> channels;
    std::scoped_lock lock(mutex);
    // The map holds weak references, so it keeps no channel alive. Sweeping at each lookup stops
    // unused names from piling up, and the lock makes two simultaneous opens of one name share one
    // channel.
    std::erase_if(channels, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = channels[name];
    auto channel = slot.lock();
    if (!channel) {
        channel = std::make_shared<Channel>();
        slot = channel;
    }
    return channel;
}

class VirtualBus final : public Bus {
public:
    explicit VirtualBus(const std::string& channel)
        : channel_(channel_named(channel)),
          inbox_(std::make_shared<Inbox>()),
          receiver_(std::make_shared<ReceiverSlot>()) {
        // Attached before the thread starts; frames arriving in between wait in the inbox.
        channel_->attach(inbox_);
        reception_.start(THREAD_NAME, [inbox = inbox_, receiver = receiver_] {
            while (auto frame = inbox->pop()) {
                receiver->deliver(*frame, THREAD_NAME);
            }
        });
    }

    ~VirtualBus() override { shutdown(); }

    void send(const CanFrame& frame) override {
        check_frame(frame);
        // Held across the broadcast, so a send that passed the check finishes before shutdown can
        // detach.
        std::scoped_lock lock(state_mutex_);
        if (shut_down_) {
            throw CanError("The virtual CAN bus is shut down.");
        }
        channel_->broadcast(frame, inbox_.get());
    }

    void set_receiver(Receiver receiver) override { receiver_->set(std::move(receiver)); }

    void shutdown() override {
        {
            // Released before the join: a receiver that calls send meanwhile gets the exception
            // instead of blocking the thread being waited for.
            std::scoped_lock lock(state_mutex_);
            if (shut_down_) {
                return;
            }
            shut_down_ = true;
        }
        channel_->detach(inbox_);
        inbox_->close();
        reception_.join_for(WorkerThread::DEFAULT_JOIN_TIMEOUT);
    }

private:
    std::shared_ptr<Channel> channel_;
    std::shared_ptr<Inbox> inbox_;
    std::shared_ptr<ReceiverSlot> receiver_;
    WorkerThread reception_;
    std::mutex state_mutex_;
    bool shut_down_ = false;
};

}  // namespace

std::unique_ptr<Bus> open_virtual_bus(const std::string& channel) { return std::make_unique<VirtualBus>(channel); }

}  // namespace halvex::can
