// The bus connection that hosts controller applications: owns the bus,
// dispatches received frames, runs the transport protocol and the timers.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "can/bus/bus.hpp"
#include "j1939/controller_application.hpp"
#include "j1939/frame_observer.hpp"

namespace halvex::j1939 {

class Clock;

class Ecu {
public:
    Ecu();
    // Timers on the given clock instead of the monotonic system clock (for tests).
    explicit Ecu(std::shared_ptr<const Clock> clock);
    ~Ecu();  // disconnects
    Ecu(const Ecu&) = delete;
    Ecu& operator=(const Ecu&) = delete;

    // Opens the bus (can::open_bus) and starts the timer thread. Its errors
    // pass through unchanged.
    void connect(const std::string& kind, const std::string& channel, std::uint32_t bitrate);
    void connect(std::unique_ptr<can::Bus> bus);

    // Replaces the observer of received frames (frame_observer.hpp); none
    // when empty. Set it before connecting to see the frames of the claim.
    void observe_frames(FrameObserver observer);

    void add_ca(const std::shared_ptr<ControllerApplication>& ca);
    void remove_ca(const std::shared_ptr<ControllerApplication>& ca);

    // Stops the timer thread and the bus's reception, joining each within
    // join_bound, and closes the bus. Safe to call twice.
    void disconnect(std::chrono::milliseconds join_bound = std::chrono::milliseconds(2000));
    [[nodiscard]] bool connected() const noexcept;
    // The bus's failure once its link has ended (can::Bus::failure), else none.
    [[nodiscard]] std::exception_ptr link_failure() const;
    // The bus's link number (can/link_origin.hpp), 0 when not connected.
    [[nodiscard]] can::LinkId link_id() const;
    // Frames the adapter refused to send on this connection (can::Bus::refused_frames).
    [[nodiscard]] std::uint64_t refused_frames() const;

private:
    friend class ControllerApplication;
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

}  // namespace halvex::j1939
