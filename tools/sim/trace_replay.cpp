/*
 * Turns a recorded trace into timed answers and plays them on the simulated bus. parse_trace
 * yields the records, replay_stretches cuts them at each step that starts_exchange recognises, and
 * TraceReplay uses up one stretch for each such step seen live. The same test serves both the
 * recorded and the live side, which keeps the two in step. on_host_frame only queues frames with
 * their due times; a worker thread sends them, and _lock guards the queue, the position and the
 * stop flag they share.
 */
#include "trace_replay.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/errors.hpp"
#include "core/failure_hook.hpp"
#include "fan_controller.hpp"
#include "j1939/can_id.hpp"
#include "j1939/message.hpp"
#include "j1939/transport_frames.hpp"
#include "j1939/wire.hpp"

namespace halvex::sim {
namespace {

using Micros = std::chrono::microseconds;

std::uint32_t requested(const can::CanFrame& frame) {
    return static_cast<std::uint32_t>(j1939::read_little_endian(std::span(frame.data).first(j1939::REQUEST_BYTES)));
}

}  // namespace

bool starts_exchange(const can::CanFrame& frame) {
    if (!frame.extended || frame.remote) {
        return false;
    }
    const auto id = j1939::CanId::decode(frame.id);
    if (id.pgn() == j1939::PGN_REQUEST) {
        // The length comes first, so that a short Request is not judged by data bytes it never
        // carried.
        return frame.dlc >= j1939::REQUEST_BYTES && requested(frame) == SETTINGS_PGN;
    }
    if (id.pgn() == j1939::PGN_TP_CM) {
        const auto cm = j1939::ConnectionManagement::decode(std::span(frame.data).first(frame.dlc));
        // Only the two openings of a transfer count; its other control frames also carry the
        // group's number and would otherwise each use up a stretch.
        return cm && cm->pgn == SETTINGS_PGN &&
               (cm->control == j1939::TpControl::BROADCAST_ANNOUNCE ||
                cm->control == j1939::TpControl::REQUEST_TO_SEND);
    }
    return false;
}

std::vector<ReplayStretch> replay_stretches(const std::vector<can::CandumpRecord>& trace, std::uint8_t source,
                                            const std::string& name) {
    std::vector<ReplayStretch> stretches;
    double started = 0.0;
    std::size_t frames = 0;
    for (const can::CandumpRecord& record : trace) {
        const bool from_source = record.frame.extended && j1939::CanId::decode(record.frame.id).source == source;
        // An announcement by the source itself is part of its answer, so it falls through to be
        // recorded.
        if (!from_source && starts_exchange(record.frame)) {
            // The stretch is kept even if no answer follows, so a step that went unanswered in the
            // trace goes unanswered in the replay too.
            stretches.emplace_back();
            started = record.timestamp;
        } else if (from_source && !stretches.empty()) {
            // Bounded, so that no timestamp (a corrupt one, 1e300) overflows the delay.
            const double seconds = std::clamp(record.timestamp - started, 0.0, MAX_REPLAY_DELAY_S);
            // Delays count from the step, not from the previous frame: with a step at 10.0 s,
            // frames at 10.25 and 10.5 s get 250000 and 500000 microseconds.
            const auto delay = Micros(static_cast<long long>(seconds * 1e6));
            stretches.back().frames.emplace_back(delay, record.frame);
            ++frames;
        }
    }
    if (frames == 0) {
        throw InvalidValueError("The trace '" + name + "' holds no frame from address " + std::to_string(source) +
                                " after a request or a write of the settings.");
    }
    return stretches;
}

std::vector<can::CandumpRecord> parse_trace(std::istream& in) {
    std::vector<can::CandumpRecord> records;
    for (std::string line; std::getline(in, line);) {
        if (auto record = can::parse_candump_line(line)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

std::vector<can::CandumpRecord> read_trace(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw OsError("Cannot read the trace '" + path.string() + "': " + std::strerror(errno) + ".");
    }
    return parse_trace(in);
}

TraceReplay::TraceReplay(std::vector<ReplayStretch> stretches, const std::string& bus_channel)
    : _stretches(std::move(stretches)), _bus(can::open_bus("virtual", bus_channel, 250000)) {
    _thread = std::thread([this] { run_reporting_failures("sim-replay", [this] { run(); }); });
}

TraceReplay::~TraceReplay() {
    {
        std::scoped_lock lock(_lock);
        _stopping = true;
    }
    _wake.notify_all();
    // Joined before the bus shuts down, because the worker may still be sending; frames still
    // queued are dropped.
    _thread.join();
    _bus->shutdown();
}

void TraceReplay::on_host_frame(const can::CanFrame& frame) {
    if (!starts_exchange(frame)) {
        return;
    }
    std::scoped_lock lock(_lock);
    if (_next >= _stretches.size()) {
        return;
    }
    // Read once, so that the whole stretch is spaced from a single instant.
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [delay, played] : _stretches[_next++].frames) {
        // A stretch may start while the last still plays: keep the queue in time order.
        const auto at = now + delay;
        // upper_bound puts a frame after those already due at the same time, so equal delays keep
        // their trace order.
        const auto later = std::upper_bound(_due.begin(), _due.end(), at,
                                            [](const auto& time, const auto& entry) { return time < entry.first; });
        _due.emplace(later, at, played);
    }
    _wake.notify_all();
}

void TraceReplay::run() {
    std::unique_lock lock(_lock);
    for (;;) {
        if (_stopping) {
            return;
        }
        if (_due.empty()) {
            // A wake without cause does no harm, as the loop checks the flag and the queue again.
            _wake.wait(lock);
            continue;
        }
        const auto [at, frame] = _due.front();
        if (_wake.wait_until(lock, at, [this] { return _stopping; })) {
            return;
        }
        if (std::chrono::steady_clock::now() < at) {
            continue;
        }
        _due.pop_front();
        // Sending without the lock lets on_host_frame queue a stretch, or the destructor set the
        // flag, without waiting for the bus.
        lock.unlock();
        _bus->send(frame);
        lock.lock();
    }
}

}  // namespace halvex::sim
