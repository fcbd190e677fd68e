// A bus that writes every frame it receives and sends to a trace, and is
// otherwise the bus it wraps.
#pragma once

#include <memory>

#include "can/bus/bus.hpp"
#include "can/bus/frame_trace.hpp"

namespace halvex::can {

class TracingBus final : public Bus {
public:
    TracingBus(std::unique_ptr<Bus> bus, std::shared_ptr<FrameTrace> trace);

    void send(const CanFrame& frame) override;
    bool send_reporting_written(const CanFrame& frame, std::function<void()> written) override;
    void set_receiver(Receiver receiver) override;
    void shutdown() override { _bus->shutdown(); }
    [[nodiscard]] std::exception_ptr failure() const override { return _bus->failure(); }
    [[nodiscard]] LinkId link_id() const override { return _bus->link_id(); }
    [[nodiscard]] std::uint64_t refused_frames() const override { return _bus->refused_frames(); }

private:
    std::unique_ptr<Bus> _bus;
    std::shared_ptr<FrameTrace> _trace;
};

}  // namespace halvex::can
