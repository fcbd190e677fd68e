// A bus for scripted exchanges: records every frame the Ecu sends (with the
// monotonic time of the send), lets the test inject received frames, and can
// be told to fail sends like a link that has gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "can/bus/bus.hpp"
#include "j1939/can_id.hpp"

namespace halvex::j1939::testing {

inline constexpr std::chrono::seconds WAIT_BOUND{5};

struct SentFrame {
    can::CanFrame frame;
    std::chrono::steady_clock::time_point sent_at;
    [[nodiscard]] CanId id() const { return CanId::decode(frame.id); }
    [[nodiscard]] std::vector<std::uint8_t> bytes() const {
        return {frame.data.begin(), frame.data.begin() + frame.dlc};
    }
};

// Shared between the test and the bus the Ecu owns, so that it outlives a disconnect.
class BusScript {
public:
    void record(const can::CanFrame& frame);
    void inject(const can::CanFrame& frame);
    void set_receiver(can::Bus::Receiver receiver);
    void fail_sends(bool fail);
    // While held, a frame sent with a written notice keeps it until the test
    // releases it, as an adapter whose port thread is slow to write does.
    void hold_written_notices(bool hold);
    [[nodiscard]] bool record_reporting_written(const can::CanFrame& frame, std::function<void()> written);
    // Gives the oldest held notice, on the test's thread; false when none is held.
    bool release_written_notice();
    void mark_shut_down();
    [[nodiscard]] bool shut_down() const;

    // The next frame sent and not yet taken, waiting up to bound.
    [[nodiscard]] std::optional<SentFrame> next_sent(std::chrono::milliseconds bound = WAIT_BOUND);
    // Every frame sent and not yet taken, without waiting.
    [[nodiscard]] std::vector<SentFrame> take_sent();

private:
    mutable std::mutex _mutex;
    std::condition_variable _sent;
    std::deque<SentFrame> _unread;
    can::Bus::Receiver _receiver;
    bool _failing = false;
    bool _shut_down = false;
    bool _holding_notices = false;
    std::deque<std::function<void()>> _notices;
};

class ScriptedBus final : public can::Bus {
public:
    explicit ScriptedBus(std::shared_ptr<BusScript> script) : _script(std::move(script)) {}
    void send(const can::CanFrame& frame) override { _script->record(frame); }
    bool send_reporting_written(const can::CanFrame& frame, std::function<void()> written) override {
        return _script->record_reporting_written(frame, std::move(written));
    }
    void set_receiver(Receiver receiver) override { _script->set_receiver(std::move(receiver)); }
    void shutdown() override { _script->mark_shut_down(); }

private:
    std::shared_ptr<BusScript> _script;
};

// An extended data frame with the identifier's fields and the given bytes.
can::CanFrame make_frame(const CanId& id, std::vector<std::uint8_t> bytes, double timestamp = 0.0);
can::CanFrame make_frame(std::uint32_t pgn, std::uint8_t priority, std::uint8_t source, std::uint8_t destination,
                         std::vector<std::uint8_t> bytes, double timestamp = 0.0);

}  // namespace halvex::j1939::testing
