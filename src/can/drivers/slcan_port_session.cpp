#include "can/drivers/slcan_port_session.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>

#include <QTimer>

#include "can/bus/wall_clock.hpp"
#include "can/codec/slcan_codec.hpp"
#include "can/drivers/port_lock.hpp"
#include "can/drivers/serial_port_errors.hpp"
#include "can/drivers/slcan_bus.hpp"
#include "core/diagnostics.hpp"
#include "core/errors.hpp"

namespace halvex::can {

SlcanPortSession::SlcanPortSession(std::shared_ptr<AdapterLink> link, SlcanPort port,
                                   std::shared_ptr<SlcanTallies> tallies)
    : AdapterSession(std::move(link)), _settings(std::move(port)), _tallies(std::move(tallies)) {
    _port.setPortName(QString::fromStdString(_settings.channel));
}

std::exception_ptr SlcanPortSession::open() {
    if (auto error = open_port()) {
        return std::make_exception_ptr(SerialPortError(*error));
    }
    return nullptr;
}

std::optional<std::string> SlcanPortSession::open_port() {
    link().set_open_step("opening the serial port");
    if (!_port.open(QIODevice::ReadWrite)) {
        return open_failure_text(_settings.channel, _port);
    }
    if (!lock_port_exclusively(_port)) {
        _port.close();
        return busy_port_text(_settings.channel);
    }
    link().set_open_step("setting the serial port up");
    if (!configure()) {
        std::string text = open_failure_text(_settings.channel, _port);
        _port.close();
        return text;
    }
    raise_dtr();
    // The reply to an earlier session's closing command may still wait here;
    // taken for the answer to ours, it would shift every reply after it.
    _port.clear(QSerialPort::Input);
    _port.readAll();
    _port.clearError();
    QObject::connect(&_port, &QSerialPort::readyRead, &_port, [this] { on_ready_read(); });
    QObject::connect(&_port, &QSerialPort::errorOccurred, &_port,
                     [this](QSerialPort::SerialPortError error) { on_error(error); });
    QObject::connect(&_port, &QSerialPort::bytesWritten, &_port, [this](qint64 count) { on_bytes_written(count); });
    link().set_open_step("sending the adapter its first commands");
    take_work_on(&_port);
    write(_settings.startup);
    return std::nullopt;
}

bool SlcanPortSession::configure() {
    return _port.setBaudRate(SlcanBus::SERIAL_BAUD_RATE) && _port.setDataBits(QSerialPort::Data8) &&
           _port.setParity(QSerialPort::NoParity) && _port.setStopBits(QSerialPort::OneStop) &&
           _port.setFlowControl(QSerialPort::NoFlowControl);
}

// Windows' USB CDC driver leaves DTR low, and some adapters do not send until
// it is raised. A port that has no such line (a pseudo-terminal) is fine.
void SlcanPortSession::raise_dtr() {
    if (!_port.setDataTerminalReady(true)) {
        diagnostics_logger(CAN_DIAGNOSTICS)
            ->debug("Serial port '{}' cannot raise DTR: {}", _settings.channel, _port.errorString().toStdString());
        _port.clearError();
    }
}

void SlcanPortSession::release() { _port.close(); }

void SlcanPortSession::on_ready_read() {
    const QByteArray chunk = _port.readAll();
    const double now = wall_clock_seconds();
    _replies.clear();
    _reader.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())), _replies);
    _tallies->replies.update(_reader.counts());
    for (auto& reply : _replies) {
        deliver(reply, now);
    }
    pause_if_busy();
}

// At full bus load an adapter may hand over each frame on its own, every half
// millisecond, and waking the thread for each costs far more than reading
// them. While data keeps coming in quick succession, a short pause lets the
// next read take several frames at once; a lone frame is read at once.
void SlcanPortSession::pause_if_busy() {
    const auto now = std::chrono::steady_clock::now();
    const bool busy = now - _last_read < COALESCING_PAUSE;
    _last_read = now;
    if (busy) {
        std::this_thread::sleep_for(COALESCING_PAUSE);
    }
}

void SlcanPortSession::deliver(slcan::Reply& reply, double timestamp) {
    if (reply.kind == slcan::ReplyKind::FRAME) {
        reply.frame.timestamp = timestamp;
        link().deliver(reply.frame);
        return;
    }
    on_reply(reply.kind);
}

void SlcanPortSession::on_reply(slcan::ReplyKind kind) {
    const auto command = _sent.answered();
    if (kind != slcan::ReplyKind::ERROR_REPLY) {
        if (command == slcan::Command::FRAME) {
            _refusing = false;
        }
        return;
    }
    ++_error_replies;
    auto logger = diagnostics_logger(CAN_DIAGNOSTICS);
    if (command == slcan::Command::CLOSE) {
        // An adapter whose channel is closed refuses the close that starts every session.
        logger->debug("SLCAN adapter on '{}' refused to close: its channel was closed.", _settings.channel);
    } else if (command == slcan::Command::BITRATE || command == slcan::Command::OPEN) {
        // Without an open channel nothing would ever arrive, and the user would
        // only learn of it as a target that does not answer.
        fail(std::make_exception_ptr(CanError(refused_open_text(_settings.channel, _settings.bitrate))));
    } else if (command == slcan::Command::FRAME) {
        // In bus-off every frame is refused; the caller learns the count.
        _tallies->refused_frames.fetch_add(1, std::memory_order_relaxed);
        if (!std::exchange(_refusing, true)) {
            logger->warn("SLCAN adapter on '{}' refused to send a frame (error reply {}).", _settings.channel,
                         _error_replies);
        }
    } else {
        logger->warn("SLCAN adapter on '{}' refused a command (error reply {}).", _settings.channel, _error_replies);
    }
}

void SlcanPortSession::on_error(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError) {
        return;
    }
    // Any error on an open port means the adapter is no longer usable.
    fail(std::make_exception_ptr(SerialPortError(link_failure_text(_settings.channel, error, _port.errorString()))));
}

// All that is queued leaves in one write; each written notice falls due at
// the end of its frame's bytes.
void SlcanPortSession::drain() {
    std::string bytes;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> due;
    for (auto& outgoing : link().take_outgoing()) {
        bytes += slcan::encode_frame(outgoing.frame);
        if (outgoing.written) {
            due.emplace_back(_bytes_queued + bytes.size(), std::move(outgoing.written));
        }
    }
    write(bytes);
    if (!_port.isOpen()) {
        return;  // a notice for bytes that never leave is never given
    }
    std::move(due.begin(), due.end(), std::back_inserter(_written_due));
    on_bytes_written(0);
}

void SlcanPortSession::write(const std::string& bytes) {
    if (bytes.empty() || !_port.isOpen()) {
        return;
    }
    _sent.sent(bytes);
    const auto size = static_cast<qint64>(bytes.size());
    if (_port.write(bytes.data(), size) != size && _port.error() == QSerialPort::NoError) {
        on_error(QSerialPort::WriteError);
        return;
    }
    _bytes_queued += bytes.size();
}

void SlcanPortSession::on_bytes_written(qint64 count) {
    _bytes_written += static_cast<std::uint64_t>(count);
    while (!_written_due.empty() && _written_due.front().first <= _bytes_written) {
        const auto written = std::move(_written_due.front().second);
        _written_due.pop_front();
        written();
    }
}

// The close command leaves through the event loop, never through a blocking
// wait: on Windows, waitForBytesWritten() also completes the reads that are
// under way and runs on_ready_read() inside it, and an adapter that answers
// every frame ("z\r") then crashes Qt's serial port in that nested wait.
void SlcanPortSession::close() {
    drain();
    write(slcan::close_command());
    if (!_port.isOpen() || _port.bytesToWrite() == 0) {
        finish_close();
        return;
    }
    QObject::connect(&_port, &QSerialPort::bytesWritten, &_port, [this] {
        if (_port.bytesToWrite() == 0) {
            finish_close();
        }
    });
    QTimer::singleShot(CLOSE_FLUSH_TIMEOUT_MS, &_port, [this] { finish_close(); });
}

void SlcanPortSession::finish_close() {
    if (_port.isOpen()) {
        _port.close();
    }
    end_run();
}

}  // namespace halvex::can
