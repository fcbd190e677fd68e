// One connection to an SLCAN adapter, run entirely on the port's own thread:
// it owns the serial port and the event loop, reads and writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QSerialPort>

#include "can/slcan_line_reader.hpp"
#include "can/slcan_link.hpp"
#include "can/slcan_reply_tracker.hpp"

namespace halvex::can {

class SlcanPortSession {
public:
    static constexpr std::chrono::milliseconds COALESCING_PAUSE{2};

    explicit SlcanPortSession(std::shared_ptr<SlcanLink> link);

    // Opens the port at 115200 8N1 without flow control, raises DTR, drops
    // what waits in its input and writes startup (close, bit rate, open).
    // Returns the error text if it could not.
    std::optional<std::string> open(const std::string& startup);

    // Runs until the link is closed or fails; then throws the link's failure.
    void run();

private:
    bool configure();
    void on_ready_read();
    void pause_if_busy();
    void on_error(QSerialPort::SerialPortError error);
    void deliver(slcan::Reply& reply, double timestamp);
    void on_reply(slcan::ReplyKind kind);
    void raise_dtr();
    void drain();
    void write(const std::string& bytes);
    void on_bytes_written(qint64 count);
    void close_link();
    void finish_close();

    std::shared_ptr<SlcanLink> _link;
    QSerialPort _port;
    QEventLoop _loop;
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
