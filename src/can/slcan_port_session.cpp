/*
 * Drives one serial port on the thread that runs it. open() sets up the port, attaches the link
 * and writes the startup commands; run() must follow on the same thread, since its event loop
 * serves both the port's signals and the link's jobs. Received bytes pass through the line reader
 * to the link's receiver, and an error or a close request ends the loop.
 */
#include "can/slcan_port_session.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "can/serial_port_errors.hpp"
#include "can/slcan_bus.hpp"
#include "can/slcan_codec.hpp"
#include "can/wall_clock.hpp"
#include "core/diagnostics.hpp"
#include "core/errors.hpp"

namespace halvex::can {
namespace {

// How long closing may wait for the close command to leave.
constexpr int CLOSE_FLUSH_TIMEOUT_MS = 500;

}  // namespace

SlcanPortSession::SlcanPortSession(std::shared_ptr<SlcanLink> link) : link_(std::move(link)) {
    port_.setPortName(QString::fromStdString(link_->channel()));
}

std::optional<std::string> SlcanPortSession::open(const std::string& startup) {
    if (!port_.open(QIODevice::ReadWrite)) {
        return open_failure_text(link_->channel(), port_);
    }
    if (!configure()) {
        // Taken before close(), which resets the port's error string.
        std::string text = open_failure_text(link_->channel(), port_);
        port_.close();
        return text;
    }
    QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { on_ready_read(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) { on_error(error); });
    // Drain jobs run on this thread, so none can get in ahead of the startup commands written
    // next.
    link_->attach(&port_, [this] { drain(); }, [this] { close_link(); });
    write(startup);
    return std::nullopt;
}

bool SlcanPortSession::configure() {
    return port_.setBaudRate(SlcanBus::SERIAL_BAUD_RATE) && port_.setDataBits(QSerialPort::Data8) &&
           port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::OneStop) &&
           port_.setFlowControl(QSerialPort::NoFlowControl);
}

void SlcanPortSession::run() {
    // A failure during open() has already called quit(), which does nothing before exec();
    // entering the loop then would leave it running on a dead port.
    if (!link_->failure()) {
        loop_.exec();
    }
    // Detached before the port closes, so that a late enqueue() throws instead of posting to a
    // mailbox that goes away with the port.
    link_->detach();
    port_.close();
    if (auto failure = link_->failure()) {
        throw SerialPortError(*failure);
    }
}

void SlcanPortSession::on_ready_read() {
    const QByteArray chunk = port_.readAll();
    // One time for the whole chunk: frames read together carry the same timestamp.
    const double now = wall_clock_seconds();
    replies_.clear();
    reader_.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())), replies_);
    link_->update_counts(reader_.counts());
    for (auto& reply : replies_) {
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
    const bool busy = now - last_read_ < COALESCING_PAUSE;
    // Stored before the sleep, so the read after a pause is at least one pause later and does not
    // count as busy; two pauses never follow directly on each other.
    last_read_ = now;
    if (busy) {
        std::this_thread::sleep_for(COALESCING_PAUSE);
    }
}

void SlcanPortSession::deliver(slcan::Reply& reply, double timestamp) {
    if (reply.kind == slcan::ReplyKind::frame) {
        reply.frame.timestamp = timestamp;
        link_->receiver().deliver(reply.frame, SLCAN_THREAD_NAME);
        return;
    }
    // The first reply that is not a frame counts as the answer to the startup close, whether it
    // accepts or refuses; exchange() makes this true once.
    const bool answers_startup_close = !std::exchange(close_answered_, true);
    if (reply.kind != slcan::ReplyKind::error) {
        return;
    }
    ++error_replies_;
    auto logger = diagnostics_logger(CAN_DIAGNOSTICS);
    if (answers_startup_close) {
        logger->debug("SLCAN adapter on '{}' refused the initial close: its channel was closed.", link_->channel());
    } else {
        logger->warn("SLCAN adapter on '{}' refused a command (error reply {}).", link_->channel(), error_replies_);
    }
}

void SlcanPortSession::on_error(QSerialPort::SerialPortError error) {
    // Qt also emits errorOccurred with NoError when the error state is cleared, which must not end
    // the link.
    if (error == QSerialPort::NoError) {
        return;
    }
    // Any error on an open port means the adapter is no longer usable.
    link_->record_failure(link_failure_text(link_->channel(), error, port_.errorString()));
    loop_.quit();
}

void SlcanPortSession::drain() { write(link_->take_outgoing()); }

void SlcanPortSession::write(const std::string& bytes) {
    if (bytes.empty() || !port_.isOpen()) {
        return;
    }
    const auto size = static_cast<qint64>(bytes.size());
    // An error the port noticed itself arrives through errorOccurred; only a short write without
    // one is raised here.
    if (port_.write(bytes.data(), size) != size && port_.error() == QSerialPort::NoError) {
        on_error(QSerialPort::WriteError);
    }
}

void SlcanPortSession::close_link() {
    // Queued frames go first, as the adapter cannot send them once its channel is closed.
    drain();
    write(slcan::close_command());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CLOSE_FLUSH_TIMEOUT_MS);
    // A wait can return after only part of the data has left, so it repeats until nothing remains
    // or the deadline passes.
    while (port_.isOpen() && port_.bytesToWrite() > 0 && std::chrono::steady_clock::now() < deadline) {
        port_.waitForBytesWritten(CLOSE_FLUSH_TIMEOUT_MS);
    }
    port_.close();
    // The link drops failures recorded while closing, so run() then returns without throwing
    // unless one was recorded earlier.
    loop_.quit();
}

}  // namespace halvex::can
