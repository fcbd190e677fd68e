// A field trace played back in place of the fan controller: the frames that
// one source address sent, in the candump log format, answered to the host
// as they were answered then. Each exchange the host starts (a Request for
// the settings group, or a write of it) plays the next stretch of the trace:
// the source's frames that followed the same step in the trace, spaced as
// they were. So a trace of a failed read becomes a test that reproduces it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "can/bus/bus.hpp"
#include "can/codec/can_frame.hpp"
#include "can/codec/candump_log.hpp"

namespace halvex::sim {

// The source's frames that followed one step of the host, with their delays
// after it.
struct ReplayStretch {
    std::vector<std::pair<std::chrono::microseconds, can::CanFrame>> frames;
};

// Splits a trace into stretches: every Request for the settings group and
// every announced transfer of it from another address than source starts
// one. Throws InvalidValueError when the trace holds no frame of source
// after such a step, naming the file.
[[nodiscard]] std::vector<ReplayStretch> replay_stretches(const std::vector<can::CandumpRecord>& trace,
                                                          std::uint8_t source, const std::string& name);

// A day: far beyond any exchange, and within what a delay can hold.
inline constexpr double MAX_REPLAY_DELAY_S = 86400.0;

// The frames of a trace's text; lines that are not frames (comments, CAN FD)
// are skipped.
[[nodiscard]] std::vector<can::CandumpRecord> parse_trace(std::istream& in);

// parse_trace of a trace file. Throws OsError when it cannot be read.
[[nodiscard]] std::vector<can::CandumpRecord> read_trace(const std::filesystem::path& path);

// Whether a frame from the host starts a step (a Request for the settings
// group, or the announcement of a transfer of it).
[[nodiscard]] bool starts_exchange(const can::CanFrame& frame);

class TraceReplay {
public:
    // Sends on the simulated bus through its own endpoint on bus_channel.
    TraceReplay(std::vector<ReplayStretch> stretches, const std::string& bus_channel);
    ~TraceReplay();
    TraceReplay(const TraceReplay&) = delete;
    TraceReplay& operator=(const TraceReplay&) = delete;

    // The host began an exchange: the next stretch starts to play. Beyond
    // the last one nothing plays, as from a controller that has gone quiet.
    void on_host_frame(const can::CanFrame& frame);

private:
    void run();

    std::vector<ReplayStretch> _stretches;
    std::size_t _next = 0;
    std::unique_ptr<can::Bus> _bus;
    std::mutex _lock;
    std::condition_variable _wake;
    std::deque<std::pair<std::chrono::steady_clock::time_point, can::CanFrame>> _due;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace halvex::sim
