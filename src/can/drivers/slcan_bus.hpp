// The "slcan" bus: an SLCAN adapter on a serial port (COM3, /dev/ttyACM0, or
// any path that opens as a terminal, such as a pseudo-terminal's slave side).
//
// The port is opened at 115200 baud 8N1 without flow control (forcing hardware
// flow control breaks some adapters), then the adapter gets close, bit rate and
// open, without waiting for acknowledgements (some adapters send none). The
// port belongs to the bus's worker thread (adapter_bus.hpp), which reads, and
// writes everything send() queued, from any thread, in one order.
//
// Whatever waits in the port's input when it opens is left over from before
// (the reply to an earlier session's close) and is discarded. DTR is raised,
// as some USB CDC adapters stay silent until it is. The adapter's replies are
// matched to the commands in order: a refusal (BEL) of the bit rate or of the
// open command ends the link with a CanError; adapters that never reply work
// as well.
//
// When the port fails while connected (read or write error, adapter pulled),
// or the adapter refuses to open the channel, the link ends with that error
// (SerialPortError, CanError), as adapter_bus.hpp describes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "can/codec/slcan_line_reader.hpp"
#include "can/drivers/adapter_bus.hpp"

namespace halvex::can {

struct SlcanTallies;

inline constexpr const char* SLCAN_THREAD_NAME = "can-slcan-io";

class SlcanBus final : public AdapterBus {
public:
    // Throws InvalidValueError for a bit rate without an SLCAN code, CanError
    // without a Qt application object, SerialPortError when the port cannot
    // be opened (naming the channel and the reason).
    static std::unique_ptr<SlcanBus> open(const std::string& channel, std::uint32_t bitrate);

    [[nodiscard]] std::uint64_t refused_frames() const override;

    // What the adapter sent so far; errors counts its BEL replies.
    [[nodiscard]] slcan::ReaderCounts counts() const;

    static constexpr std::uint32_t SERIAL_BAUD_RATE = 115200;

private:
    SlcanBus(std::shared_ptr<SlcanTallies> tallies, const std::string& channel, std::uint32_t bitrate);

    std::shared_ptr<SlcanTallies> _tallies;
};

}  // namespace halvex::can
