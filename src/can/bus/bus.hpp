// The bus interface that the J1939 stack talks to. Kinds are registered
// (bus_registry.hpp): "virtual" (nodes in one process, for tests and the
// simulator) always, "slcan" (a serial-line adapter) by the Qt driver layer.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "can/bus/link_origin.hpp"
#include "can/codec/can_frame.hpp"

namespace halvex::can {

class Bus {
public:
    // Called on the bus's reception thread, one frame at a time, in arrival order.
    using Receiver = std::function<void(const CanFrame&)>;

    virtual ~Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Queues the frame for transmission; frames leave in the order they were
    // sent, whichever thread sent them. Throws CanError / SerialPortError once
    // the link has failed or the bus is shut down.
    virtual void send(const CanFrame& frame) = 0;

    // Set before frames are expected; replacing it while frames arrive is safe.
    virtual void set_receiver(Receiver receiver) = 0;

    // Stops reception and closes the link. Joins the bus's threads (bounded).
    // Safe to call twice; after it, send() throws CanError.
    virtual void shutdown() = 0;

    // The failure that ended the link, once it has (the port gone, the
    // adapter refusing to open the channel); none while it works. Lets a
    // caller that waits for something else notice that nothing will come.
    [[nodiscard]] virtual std::exception_ptr failure() const { return nullptr; }

    // The number the link's threads carry (link_origin.hpp); 0 when they carry none.
    [[nodiscard]] virtual LinkId link_id() const { return 0; }

    // Frames the adapter refused to put on the bus since the link opened (an
    // adapter in bus-off, or on no bus, answers each one with an error); 0
    // for adapters that cannot tell.
    [[nodiscard]] virtual std::uint64_t refused_frames() const { return 0; }

    // Queues the frame as send() does. A bus that can tell when the frame has
    // been handed to the adapter calls written then, once, on its own thread,
    // and returns true; one that cannot returns false and never calls it, and
    // the frame counts as gone when queued. Timing that J1939 counts from a
    // frame on the bus (the 250 ms of an address claim) starts at written.
    virtual bool send_reporting_written(
        const CanFrame& frame,
        std::function<void()> /*written*/) {  // NOLINT(performance-unnecessary-value-param): overrides keep it
        send(frame);
        return false;
    }

protected:
    Bus() = default;
};

// Opens a bus of the given kind. Throws InvalidValueError for an unknown kind
// or a bit rate without an adapter code, and the link's own error (SerialPortError,
// naming the channel and the system's reason) when it cannot be opened.
std::unique_ptr<Bus> open_bus(const std::string& kind, const std::string& channel, std::uint32_t bitrate);

}  // namespace halvex::can
