/*
 * Builds the whole simulated set-up and carries frames between the host's serial port and the
 * simulated bus. Bytes from the host go through serve_port() to the adapter, and the frames it
 * yields go out on the bridge; frames from the bus come back through relay_to_host(), where the
 * packet faults are applied. A port thread and a timer thread run between start() and stop(), the
 * timer pulling the port when a fault asks for it. The order in both methods matters, because the
 * threads and the bus receiver use the port and the bridge without owning them.
 */
#include "simulator.hpp"

#include <unistd.h>

#include <utility>

#include "bus_nodes.hpp"
#include "core/errors.hpp"
#include "core/failure_hook.hpp"
#include "j1939/can_id.hpp"
#include "j1939/wire.hpp"
#include "pty_port.hpp"
#include "second_controller.hpp"
#include "trace_replay.hpp"

namespace halvex::sim {

namespace {

// The longest serve_port() waits before it looks at _serving again.
constexpr auto PORT_WAIT = std::chrono::milliseconds(100);
constexpr auto ADDRESS_WAIT = std::chrono::seconds(5);
// S5: the simulated bus runs at 250 kbit/s. An adapter opened at another
// rate sees only errors on a real bus, so nothing passes either way.
constexpr int BUS_BITRATE_CODE = 5;

// Only the faults that lie in the adapter change its settings; the others are played by the nodes,
// the timer or the relaying.
AdapterSettings adapter_settings(const Options& options) {
    AdapterSettings settings = options.adapter;
    if (options.fault == Fault::REFUSE_BITRATE) {
        settings.refused_command = 'S';
    } else if (options.fault == Fault::REFUSE_OPEN) {
        settings.refused_command = 'O';
    } else if (options.fault == Fault::BUS_OFF) {
        settings.bus_off = true;
    }
    return settings;
}

// The second data packet of each transfer, where the damaging modes strike:
// the first of several, and never the last.
constexpr std::uint8_t DAMAGED_SEQUENCE = 2;
constexpr std::uint8_t SHORT_PACKET_LENGTH = 4;

// Matches the main controller only, so packets of the second one at 129 pass whole. The length is
// tested before the sequence byte is read. A 32-byte record takes five packets of seven bytes, so
// number 2 lies well inside.
bool is_damaged_packet(const can::CanFrame& frame) {
    const auto id = j1939::CanId::decode(frame.id);
    return frame.extended && id.pgn() == j1939::PGN_TP_DT && id.source == FAN_CONTROLLER_ADDRESS &&
           frame.dlc > j1939::SEQUENCE_BYTE && frame.data[j1939::SEQUENCE_BYTE] == DAMAGED_SEQUENCE;
}

// The process id keeps simulators in different processes apart and the counter those within one,
// as in halvex-sim-4321-0 and halvex-sim-4321-1.
std::string unique_bus_channel() {
    static std::atomic<unsigned> counter{0};
    return "halvex-sim-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

// The adapter's settings are read from the member, since the parameter has been moved from;
// _options must therefore be declared before _adapter.
Simulator::Simulator(Options options)
    : _options(std::move(options)), _bus_channel(unique_bus_channel()), _adapter(adapter_settings(_options)) {}

Simulator::~Simulator() { stop(); }

SimulatorPaths Simulator::start() {
    std::scoped_lock lock(_lifecycle_lock);
    if (_started) {
        return {_port->slave_path(), _port->link_path()};
    }
    // Set before anything can throw, so that stop() also clears up after a start that failed
    // halfway. That is why stop() tests each part before using it.
    _started = true;
    {
        // An earlier stop() left the stopping flag set, which would end the new timer thread at
        // once.
        std::scoped_lock timer(_timer_lock);
        _timer_armed = false;
        _timer_stopping = false;
    }
    _port = std::make_unique<PtyPort>();
    _bridge = can::open_bus("virtual", _bus_channel, 250000);
    // The port already exists here, as the receiver writes to it as soon as a node sends.
    _bridge->set_receiver([this](const can::CanFrame& frame) { relay_to_host(frame); });
    start_nodes();
    wait_for_addresses();
    // A cue that came before this thread runs is not lost: the loop looks at _timer_armed before
    // it waits.
    _timer_thread = std::thread([this] { run_reporting_failures("sim-timer", [this] { run_unplug_timer(); }); });
    // Armed after the address claims, so the time they take does not count towards the delay.
    if (_options.fault == Fault::UNPLUG_AFTER_DELAY) {
        schedule_unplug(_options.unplug_delay);
    }
    _serving = true;
    _port_thread = std::thread([this] { run_reporting_failures("sim-port", [this] { serve_port(); }); });
    return {_port->slave_path(), _port->link_path()};
}

void Simulator::start_nodes() {
    // The cue runs on the bus's thread, so it only arms the timer and leaves closing the port to
    // the timer's thread.
    std::function<void()> on_unplug_cue;
    if (_options.fault == Fault::UNPLUG_AFTER_REQUEST) {
        on_unplug_cue = [this] { schedule_unplug(_options.unplug_delay); };
    } else if (_options.fault == Fault::UNPLUG_BEFORE_READBACK) {
        // At once: the host is waiting for the read-back's answer.
        on_unplug_cue = [this] { schedule_unplug(std::chrono::milliseconds::zero()); };
    }
    if (!_options.replay_file.empty()) {
        // The trace stands in for the controller.
        _replay = std::make_unique<TraceReplay>(
            replay_stretches(read_trace(_options.replay_file), _options.replay_source, _options.replay_file),
            _bus_channel);
    } else {
        _controller = std::make_unique<FanController>(_options.answer_transport, _options.fault, on_unplug_cue);
        _controller->join(_bus_channel);
    }
    if (_options.fault == Fault::COMPETITOR) {
        _competitor = make_competitor(_bus_channel);
    }
    if (_options.fault == Fault::FLOOD) {
        _flooder = std::make_unique<Flooder>(_bus_channel, _options.flood_rate_hz);
    }
    if (_options.fault == Fault::SECOND_CONTROLLER) {
        _second_controller = std::make_unique<SecondController>(_bus_channel);
    }
}

void Simulator::wait_for_addresses() {
    const auto deadline = std::chrono::steady_clock::now() + ADDRESS_WAIT;
    // A node that this mode does not use counts as ready.
    const auto all_claimed = [this] {
        return (!_controller || _controller->holds_address()) && (!_competitor || _competitor->holds_address()) &&
               (!_flooder || _flooder->holds_address()) && (!_second_controller || _second_controller->holds_address());
    };
    while (!all_claimed()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw TimeoutError("The simulated nodes did not claim their addresses.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Simulator::stop() {
    std::scoped_lock lock(_lifecycle_lock);
    if (!_started) {
        return;
    }
    _started = false;
    // Cleared before the wake, so that the port thread, once out of its read, finds the loop's
    // condition false.
    _serving = false;
    if (_port) {
        _port->wake();
    }
    if (_port_thread.joinable()) {
        _port_thread.join();
    }
    {
        std::scoped_lock timer(_timer_lock);
        _timer_stopping = true;
    }
    _timer_wake.notify_all();
    if (_timer_thread.joinable()) {
        _timer_thread.join();
    }
    // Both threads have ended by now, so nothing sends to the nodes or pulls the port while they
    // are taken down. The port goes last, after the bridge whose receiver writes to it.
    _flooder.reset();
    _second_controller.reset();
    _replay.reset();
    _competitor.reset();
    // Leaves the bus but is kept, so that stored_settings() still tells the final record after a
    // stop.
    if (_controller) {
        _controller->leave();
    }
    if (_bridge) {
        _bridge->shutdown();
    }
    _bridge.reset();
    _port.reset();
}

void Simulator::serve_port() {
    while (_serving) {
        const auto result = _port->read(PORT_WAIT);
        switch (result.status) {
            case PtyPort::ReadStatus::DATA:
                handle_host_bytes(result.bytes);
                break;
            // The thread carries on, so the host can open the port again; only an unplugged port
            // ends it.
            case PtyPort::ReadStatus::HOST_CLOSED:
                _adapter.close_channel();
                break;
            case PtyPort::ReadStatus::UNPLUGGED:
                _adapter.close_channel();
                return;
            case PtyPort::ReadStatus::IDLE:
                break;
        }
    }
}

void Simulator::handle_host_bytes(const std::string& bytes) {
    std::vector<can::CanFrame> transmit;
    const std::string answers = _adapter.feed(bytes, transmit);
    for (const auto& frame : transmit) {
        // The frame reaches neither the history nor the bus, but the adapter's answer to the
        // command is still sent below.
        if (_adapter.bitrate_code() != BUS_BITRATE_CODE) {
            continue;
        }
        {
            std::scoped_lock lock(_history_lock);
            if (_host_frames.size() >= HOST_FRAME_HISTORY) {
                _host_frames.pop_front();
            }
            _host_frames.push_back(frame);
        }
        _bridge->send(frame);
        if (_replay) {
            _replay->on_host_frame(frame);
        }
    }
    if (!answers.empty()) {
        _port->write(answers);
    }
    // After the answers, so the host sees its command acknowledged before its own frame comes
    // back.
    if (_options.fault == Fault::ECHO) {
        for (const auto& frame : transmit) {
            relay_to_host(frame);
        }
    }
}

void Simulator::relay_to_host(const can::CanFrame& frame) {
    if (_adapter.bitrate_code() != BUS_BITRATE_CODE) {
        return;
    }
    can::CanFrame relayed = frame;
    const bool damaged = is_damaged_packet(frame);
    if (damaged && _options.fault == Fault::SHORT_PACKET) {
        // Only the length is cut, which leaves the sequence number and three data bytes.
        relayed.dlc = SHORT_PACKET_LENGTH;
    }
    if (const auto line = _adapter.frame_to_host(relayed)) {
        _port->write(damaged && _options.fault == Fault::REPEATED_PACKET ? *line + *line : *line);
    }
}

void Simulator::schedule_unplug(std::chrono::milliseconds delay) {
    {
        std::scoped_lock lock(_timer_lock);
        _timer_armed = true;
        _unplug_at = std::chrono::steady_clock::now() + delay;
    }
    _timer_wake.notify_all();
}

void Simulator::run_unplug_timer() {
    std::unique_lock lock(_timer_lock);
    for (;;) {
        if (_timer_stopping) {
            return;
        }
        if (!_timer_armed) {
            _timer_wake.wait(lock);
            continue;
        }
        // Returns true only for a stop; when the time runs out it returns false and the port is
        // pulled.
        if (_timer_wake.wait_until(lock, _unplug_at, [this] { return _timer_stopping; })) {
            return;
        }
        _timer_armed = false;
        // Released while the port closes, so that schedule_unplug() and stop() need not wait for
        // it.
        lock.unlock();
        unplug();
        lock.lock();
    }
}

void Simulator::unplug() {
    // The port outlives every thread that calls this; stop() joins them first.
    if (_port) {
        _port->unplug();
    }
}

bool Simulator::unplugged() const { return _port && _port->unplugged(); }

// With a replayed trace, or before the first start, there is no controller and the defaults stand
// in.
SettingsRecord Simulator::stored_settings() const {
    return _controller ? _controller->stored_settings() : default_settings();
}

protocol::MsgConfig Simulator::stored_record() const { return decoded(stored_settings()); }

void Simulator::store_settings(const SettingsRecord& record) {
    if (_controller) {
        _controller->store_settings(record);
    }
}

std::vector<can::CanFrame> Simulator::frames_from_host() const {
    // Returns a copy made under the lock, because the port thread may be adding frames.
    std::scoped_lock lock(_history_lock);
    return {_host_frames.begin(), _host_frames.end()};
}

}  // namespace halvex::sim
