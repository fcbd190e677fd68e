#include "can/bus/tracing_bus.hpp"

#include <utility>

#include "can/bus/wall_clock.hpp"

namespace halvex::can {

TracingBus::TracingBus(std::unique_ptr<Bus> bus, std::shared_ptr<FrameTrace> trace)
    : _bus(std::move(bus)), _trace(std::move(trace)) {}

// Written once queued: a frame the link then refuses still shows what the host meant to send.
void TracingBus::send(const CanFrame& frame) {
    _bus->send(frame);
    _trace->write(frame, wall_clock_seconds());
}

bool TracingBus::send_reporting_written(const CanFrame& frame, std::function<void()> written) {
    const bool reported = _bus->send_reporting_written(frame, std::move(written));
    _trace->write(frame, wall_clock_seconds());
    return reported;
}

void TracingBus::set_receiver(Receiver receiver) {
    _bus->set_receiver([trace = _trace, receiver = std::move(receiver)](const CanFrame& frame) {
        trace->write(frame, frame.timestamp);
        if (receiver) {
            receiver(frame);
        }
    });
}

}  // namespace halvex::can
