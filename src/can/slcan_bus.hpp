// The "slcan" bus: an SLCAN adapter on a serial port (COM3, /dev/ttyACM0, or
// any path that opens as a terminal, such as a pseudo-terminal's slave side).
//
// The port is opened at 115200 baud 8N1 without flow control (forcing hardware
// flow control breaks some adapters), then the adapter gets close, bit rate and
// open, without waiting for acknowledgements (some adapters send none). The
// port belongs to a thread of its own that runs a Qt event loop, reads, and
// writes everything send() queued, from any thread, in one order. The process
// needs a QCoreApplication (or QApplication) object for that event loop; its
// own loop need not run.
//
// Whatever waits in the port's input when it opens is left over from before
// (the reply to an earlier session's close) and is discarded. DTR is raised,
// as some USB CDC adapters stay silent until it is. The adapter's replies are
// matched to the commands in order: a refusal (BEL) of the bit rate or of the
// open command ends the link with a CanError; adapters that never reply work
// as well.
//
// When the port fails while connected (read or write error, adapter pulled),
// or the adapter refuses to open the channel, the thread ends with that
// error (SerialPortError, CanError), which goes to the failure hook, once;
// send() then throws it at once and failure() returns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "can/bus.hpp"
#include "can/slcan_line_reader.hpp"

namespace halvex::can {

class SlcanLink;

class SlcanBus final : public Bus {
public:
    // Throws InvalidValueError for a bit rate without an SLCAN code, CanError
    // without a Qt application object, SerialPortError when the port cannot
    // be opened (naming the channel and the reason).
    static std::unique_ptr<SlcanBus> open(const std::string& channel, std::uint32_t bitrate);

    ~SlcanBus() override;

    void send(const CanFrame& frame) override;
    // Written once the frame's bytes have gone to the serial port's driver.
    bool send_reporting_written(const CanFrame& frame, std::function<void()> written) override;
    void set_receiver(Receiver receiver) override;
    // Sends close, closes the port and joins the port's thread (bounded).
    void shutdown() override;
    [[nodiscard]] std::exception_ptr failure() const override;
    [[nodiscard]] LinkId link_id() const override;
    [[nodiscard]] std::uint64_t refused_frames() const override;

    // What the adapter sent so far; errors counts its BEL replies.
    [[nodiscard]] slcan::ReaderCounts counts() const;

    static constexpr std::uint32_t SERIAL_BAUD_RATE = 115200;

private:
    struct PortThread;
    SlcanBus(std::shared_ptr<SlcanLink> link, std::unique_ptr<PortThread> thread);

    std::shared_ptr<SlcanLink> _link;
    std::unique_ptr<PortThread> _thread;
};

}  // namespace halvex::can
