// The adapter's side of the serial-line CAN protocol: what a USB-serial CAN
// adapter does with the commands a host writes (bit rate, open, close,
// transmit, queries) and how it reports frames from the bus. No I/O; safe to
// use from the port's reader thread and the bus's reception thread at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "can/codec/can_frame.hpp"

namespace halvex::sim {

// What the adapter answers to a command that worked. Real firmwares differ:
// some answer nothing, some a CR, some a 'z'/'Z' after each transmit.
enum class AckStyle { NONE, CR, CR_WITH_Z };

struct AdapterSettings {
    AckStyle ack = AckStyle::CR;
    // Append the 4-digit millisecond timestamp (0..59999) to received frames.
    bool timestamps = false;
    // A command letter ('S', 'O') this adapter refuses with BEL whatever its
    // acknowledgement style, as a firmware that cannot open the channel does.
    char refused_command = 0;
    // Refuse every transmit with BEL once the channel is open, as an adapter
    // in bus-off (or on no bus at all) does.
    bool bus_off = false;
};

class SlcanAdapter {
public:
    // A command line longer than this is discarded up to the next CR.
    static constexpr std::size_t MAX_COMMAND_LENGTH = 64;

    explicit SlcanAdapter(AdapterSettings settings);

    // Takes bytes written by the host (any split); returns the adapter's
    // answers and appends the frames to put on the bus to transmit.
    [[nodiscard]] std::string feed(std::string_view bytes, std::vector<can::CanFrame>& transmit);

    // The line that reports a frame from the bus, or nothing while the channel is closed.
    [[nodiscard]] std::optional<std::string> frame_to_host(const can::CanFrame& frame) const;

    [[nodiscard]] bool is_open() const;
    // The S command's digit, once given.
    [[nodiscard]] std::optional<int> bitrate_code() const;
    // The host let go of the port: the channel closes, settings stay.
    void close_channel();

private:
    [[nodiscard]] std::string execute(std::string_view command, std::vector<can::CanFrame>& transmit);
    [[nodiscard]] std::string execute_setup(std::string_view command);
    [[nodiscard]] std::string transmit_frame(std::string_view command, std::vector<can::CanFrame>& transmit);
    [[nodiscard]] std::string ok() const;
    [[nodiscard]] std::string error() const;

    mutable std::mutex _lock;
    AdapterSettings _settings;
    std::string _line;
    bool _discarding = false;
    bool _open = false;
    bool _listen_only = false;
    std::optional<int> _bitrate_code;
};

// Frame text of the adapter's own codec: 't'/'T'/'r'/'R', ID, DLC, data.
[[nodiscard]] std::optional<can::CanFrame> parse_host_frame(std::string_view command);
[[nodiscard]] std::string format_adapter_frame(const can::CanFrame& frame, std::optional<unsigned> timestamp_ms);

}  // namespace halvex::sim
