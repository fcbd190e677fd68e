// Everything an Ecu decides, without threads or locks: decodes received
// frames once and dispatches them to address claiming, the transport protocol
// and the hosted applications; sends for the applications. The caller
// serialises calls; time comes from the clock seam.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "can/codec/can_frame.hpp"
#include "j1939/clock.hpp"
#include "j1939/controller_application.hpp"
#include "j1939/frame_observer.hpp"
#include "j1939/transport_receiver.hpp"
#include "j1939/transport_sender.hpp"

namespace halvex::j1939 {

class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // Queues the frame on the bus; throws the bus's error.
    virtual void send(const can::CanFrame& frame) = 0;
    // As send; true when written will run, under the caller's serialisation,
    // once the frame has reached the adapter (can::Bus::send_reporting_written).
    virtual bool send_reporting_written(
        const can::CanFrame& frame,
        std::function<void()> /*written*/) {  // NOLINT(performance-unnecessary-value-param): overrides keep it
        send(frame);
        return false;
    }
};

// A message for one application, to be handed over once the caller's lock is released.
struct Delivery {
    std::shared_ptr<ControllerApplication> application;
    Message message;
};

class EcuCore final : private TransportPort {
public:
    EcuCore(FrameOutput& output, const Clock& clock);

    void add(const std::shared_ptr<ControllerApplication>& application);
    void remove(ControllerApplication& application);

    void on_frame(const can::CanFrame& frame);
    void set_observer(FrameObserver observer) { _observer = std::move(observer); }
    [[nodiscard]] std::vector<Delivery> take_deliveries() { return std::exchange(_deliveries, {}); }
    // Claim timers, BAM pacing and transport time-outs that are due.
    void tick();
    [[nodiscard]] std::optional<TimePoint> next_deadline() const;
    // A failure of the bus met while sending on our own account (later packets, answers), once.
    [[nodiscard]] std::exception_ptr take_failure() { return _sender.take_failure(); }

    void start(ControllerApplication& application);
    void stop(ControllerApplication& application);
    void send(ControllerApplication& application, std::uint8_t destination, std::uint32_t pgn, std::uint8_t priority,
              std::span<const std::uint8_t> data);
    void send_request(ControllerApplication& application, std::uint64_t pgn, std::uint8_t destination);
    // The bus is gone: every application back to NONE, every session ended.
    void reset();
    // Before application stops: its connections get their Aborts, its
    // transfers not yet announced are dropped, its BAM under way goes on. A
    // bus failure meanwhile is passed over, as the link is being ended.
    void wind_down_transfers(ControllerApplication& application);
    [[nodiscard]] bool broadcasting(const ControllerApplication& application) const;

private:
    void send_frame(const CanId& id, const FrameData& data) override;
    void deliver(Message message) override;
    void emit(const CanId& id, std::span<const std::uint8_t> data);
    [[nodiscard]] static can::CanFrame frame_of(const CanId& id, std::span<const std::uint8_t> data);

    [[nodiscard]] bool is_own_echo(const CanId& id, std::span<const std::uint8_t> data) const;
    [[nodiscard]] bool is_for_us(std::uint8_t destination) const;
    void on_address_claimed(const CanId& id, std::span<const std::uint8_t> data);
    void on_request(const CanId& id, std::span<const std::uint8_t> data);
    void on_transport_control(const CanId& id, std::span<const std::uint8_t> data);
    void deliver_frame(const CanId& id, std::span<const std::uint8_t> data, double timestamp);

    void refuse_unserved(const CanId& id, std::uint32_t pgn);
    [[nodiscard]] static std::chrono::steady_clock::duration cannot_claim_delay(ControllerApplication::Impl& ca);
    void send_claim(ControllerApplication::Impl& application);
    void send_first_claim(ControllerApplication::Impl& application);
    void claim_left(const ControllerApplication::Impl& application, std::uint64_t serial);
    void send_cannot_claim(ControllerApplication::Impl& application);
    void lose_address(ControllerApplication::Impl& application);
    void expire_claims(TimePoint now);

    FrameOutput& _output;
    const Clock& _clock;
    std::vector<std::shared_ptr<ControllerApplication>> _applications;
    TransportReceiver _receiver;
    TransportSender _sender;
    std::vector<Delivery> _deliveries;
    FrameObserver _observer;
};

}  // namespace halvex::j1939
