// The simulated rig: an SLCAN adapter on a pseudo-terminal with a simulated
// J1939 bus behind it, on which the fan controller lives at address 128.
// Usable in-process by tests and the demo; halvex-sim wraps it for a separate
// process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "can/bus/bus.hpp"
#include "fan_controller.hpp"
#include "sim_options.hpp"

namespace halvex::sim {

class PtyPort;
class BusNode;
class Flooder;
class SecondController;
class TraceReplay;

struct SimulatorPaths {
    std::string slave;  // the pseudo-terminal to open, e.g. /dev/pts/5
    std::string link;   // a stable name for it containing "ttyACM"
};

class Simulator {
public:
    // The most recent frames from the host that frames_from_host() keeps.
    static constexpr std::size_t HOST_FRAME_HISTORY = 10000;

    explicit Simulator(Options options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the pseudo-terminal and the bus, and returns once the fan
    // controller (and any extra node) holds its address. Throws OsError.
    SimulatorPaths start();
    // Idempotent; removes the link.
    void stop();
    // Closes the pseudo-terminal's master, as when the adapter is pulled out.
    void unplug();
    [[nodiscard]] bool unplugged() const;

    [[nodiscard]] SettingsRecord stored_settings() const;
    // The same, decoded, so that a check names the fields it looks at;
    // InvalidValueError for a byte that no member has.
    [[nodiscard]] protocol::MsgConfig stored_record() const;
    // Replaces the simulated controller's record (not a replayed trace's).
    void store_settings(const SettingsRecord& record);
    // Whether the host has the adapter's channel open (O given, no C since,
    // port not let go).
    [[nodiscard]] bool host_channel_open() const { return _adapter.is_open(); }
    // Frames the host transmitted through the adapter, oldest first.
    [[nodiscard]] std::vector<can::CanFrame> frames_from_host() const;
    // The simulated bus's channel name, for extra nodes a test adds.
    [[nodiscard]] const std::string& bus_channel() const noexcept { return _bus_channel; }

private:
    void start_nodes();
    void wait_for_addresses();
    void serve_port();
    void handle_host_bytes(const std::string& bytes);
    void relay_to_host(const can::CanFrame& frame);
    void schedule_unplug(std::chrono::milliseconds delay);
    void run_unplug_timer();

    const Options _options;
    const std::string _bus_channel;
    SlcanAdapter _adapter;
    std::unique_ptr<PtyPort> _port;
    std::unique_ptr<can::Bus> _bridge;
    std::unique_ptr<FanController> _controller;
    std::unique_ptr<BusNode> _competitor;
    std::unique_ptr<Flooder> _flooder;
    std::unique_ptr<SecondController> _second_controller;
    std::unique_ptr<TraceReplay> _replay;

    std::atomic<bool> _serving{false};
    std::thread _port_thread;

    std::mutex _timer_lock;
    std::condition_variable _timer_wake;
    bool _timer_armed = false;
    bool _timer_stopping = false;
    std::chrono::steady_clock::time_point _unplug_at;
    std::thread _timer_thread;

    mutable std::mutex _history_lock;
    std::deque<can::CanFrame> _host_frames;
    std::mutex _lifecycle_lock;
    bool _started = false;
};

}  // namespace halvex::sim
