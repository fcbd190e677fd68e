// One connection to an SLCAN adapter, run entirely on the bus's worker
// thread: it owns the serial port, reads and writes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSerialPort>

#include "can/codec/slcan_line_reader.hpp"
#include "can/codec/slcan_reply_tracker.hpp"
#include "can/drivers/adapter_session.hpp"
#include "can/drivers/shared_counts.hpp"

namespace halvex::can {

// The port to open, and what the adapter gets first (close, bit rate, open).
struct SlcanPort {
    std::string channel;
    std::uint32_t bitrate = 0;
    std::string startup;
};

// What the adapter answered, for the bus's callers.
struct SlcanTallies {
    SharedCounts<slcan::ReaderCounts> replies;
    // Frames the adapter answered with an error instead of sending them.
    std::atomic<std::uint64_t> refused_frames{0};
};

class SlcanPortSession final : public AdapterSession {
public:
    static constexpr std::chrono::milliseconds COALESCING_PAUSE{2};

    SlcanPortSession(std::shared_ptr<AdapterLink> link, SlcanPort port, std::shared_ptr<SlcanTallies> tallies);

    // Opens the port at 115200 8N1 without flow control, raises DTR, drops
    // what waits in its input and writes the startup commands. Returns a
    // SerialPortError if it could not.
    std::exception_ptr open() override;

private:
    std::optional<std::string> open_port();
    bool configure();
    void on_ready_read();
    void pause_if_busy();
    void on_error(QSerialPort::SerialPortError error);
    void deliver(slcan::Reply& reply, double timestamp);
    void on_reply(slcan::ReplyKind kind);
    void raise_dtr();
    void drain() override;
    void write(const std::string& bytes);
    void on_bytes_written(qint64 count);
    void close() override;
    void finish_close();
    void release() override;

    const SlcanPort _settings;
    const std::shared_ptr<SlcanTallies> _tallies;
    QSerialPort _port;
    slcan::LineReader _reader;
    std::vector<slcan::Reply> _replies;
    std::uint64_t _error_replies = 0;
    // Refused frames in a row: one warning per run of them, not per frame.
    bool _refusing = false;
    // Bytes handed to the port, bytes the port has passed to its driver, and
    // the written notices waiting for their byte count.
    std::uint64_t _bytes_queued = 0;
    std::uint64_t _bytes_written = 0;
    std::deque<std::pair<std::uint64_t, std::function<void()>>> _written_due;
    slcan::ReplyTracker _sent;
    std::chrono::steady_clock::time_point _last_read{};
};

}  // namespace halvex::can
