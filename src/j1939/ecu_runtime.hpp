// The threads and the lock around EcuCore: frames arrive on the bus's
// reception thread, time-outs and BAM pacing run on our timer thread, and the
// applications call in from their own threads. One lock serialises them all,
// and every frame leaves through the bus's one ordered queue while it is held,
// so that no packet can overtake another.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "can/bus/bus.hpp"
#include "j1939/clock.hpp"
#include "j1939/ecu_core.hpp"

namespace halvex::j1939 {

class EcuRuntime : public std::enable_shared_from_this<EcuRuntime>, private FrameOutput {
public:
    explicit EcuRuntime(std::shared_ptr<const Clock> clock);
    ~EcuRuntime() override = default;
    EcuRuntime(const EcuRuntime&) = delete;
    EcuRuntime& operator=(const EcuRuntime&) = delete;

    void connect(std::unique_ptr<can::Bus> bus);
    void disconnect(std::chrono::milliseconds join_bound);
    [[nodiscard]] bool connected() const noexcept { return _connected; }
    [[nodiscard]] std::exception_ptr link_failure() const;
    [[nodiscard]] can::LinkId link_id() const;
    [[nodiscard]] std::uint64_t refused_frames() const;

    void observe_frames(FrameObserver observer);
    void add(const std::shared_ptr<ControllerApplication>& application);
    void remove(ControllerApplication& application);

    // For the hosted applications; errors reach the calling thread.
    void start(ControllerApplication& application);
    void stop(ControllerApplication& application);
    void finish_transfers(ControllerApplication& application, std::chrono::milliseconds bound);
    void send_message(ControllerApplication& application, std::uint8_t destination, std::uint32_t pgn,
                      std::uint8_t priority, std::span<const std::uint8_t> data);
    void send_request(ControllerApplication& application, std::uint64_t pgn, std::uint8_t destination);

private:
    void send(const can::CanFrame& frame) override;
    bool send_reporting_written(const can::CanFrame& frame, std::function<void()> written) override;
    void on_frame(const can::CanFrame& frame);
    void run_timer(std::uint64_t generation);
    bool timer_step(std::uint64_t generation);
    void require_connected() const;
    // Hands the first failure of a connection to the failure hook; later ones only to the log.
    void report(const std::exception_ptr& failure, std::string_view thread_name);
    void join_timer(std::thread timer, std::uint64_t generation, std::chrono::milliseconds bound);

    const std::shared_ptr<const Clock> _clock;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _timer_exited;
    std::condition_variable _transfers_moved;  // after each timer step, and at disconnect
    EcuCore _core;
    std::unique_ptr<can::Bus> _bus;
    std::thread _timer;
    std::uint64_t _generation = 0;  // one per connection; a timer runs while its own is current
    std::uint64_t _exited_generation = 0;
    bool _failure_reported = false;
    std::atomic<bool> _connected{false};
};

}  // namespace halvex::j1939
