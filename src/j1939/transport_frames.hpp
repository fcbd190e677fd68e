// The frames of the J1939-21 transport protocol: connection management
// (TP.CM: RTS, CTS, EndOfMsgAck, BAM, Abort) and data transfer (TP.DT).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace halvex::j1939 {

using FrameData = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t TRANSPORT_PRIORITY = 7;
inline constexpr std::size_t PACKET_PAYLOAD_BYTES = 7;
inline constexpr std::size_t SINGLE_FRAME_BYTES = 8;
inline constexpr std::size_t MAX_TRANSPORT_BYTES = 1785;  // 255 packets of 7 bytes
inline constexpr std::uint8_t NO_PACKET_LIMIT = 0xFF;     // RTS: the sender takes any number per CTS
inline constexpr std::uint8_t PADDING = 0xFF;

// Time-outs and pacing of J1939-21.
namespace transport_timing {
using std::chrono::milliseconds;
inline constexpr milliseconds T1{750};   // receiver: gap between data packets
inline constexpr milliseconds T2{1250};  // receiver: after its CTS, until the first packet
inline constexpr milliseconds T3{1250};  // sender: after RTS or a block of packets, until CTS or EndOfMsgAck
inline constexpr milliseconds T4{1050};  // sender: after a CTS asking to hold, until the next CTS
inline constexpr milliseconds BAM_PACKET_INTERVAL{50};  // within the 50..200 ms the standard allows
}  // namespace transport_timing

enum class TpControl : std::uint8_t {
    REQUEST_TO_SEND = 16,
    CLEAR_TO_SEND = 17,
    END_OF_MESSAGE_ACK = 19,
    BROADCAST_ANNOUNCE = 32,
    ABORT = 255,
};

enum class AbortReason : std::uint8_t {
    BUSY = 1,
    RESOURCES_NEEDED = 2,
    TIMEOUT = 3,
    CTS_DURING_TRANSFER = 4,
    RETRANSMIT_LIMIT = 5,
    UNEXPECTED_DATA_PACKET = 6,
    BAD_SEQUENCE_NUMBER = 7,
    DUPLICATE_SEQUENCE_NUMBER = 8,
    MESSAGE_TOO_LARGE = 9,
};

// One TP.CM message; which fields mean something depends on control.
struct ConnectionManagement {
    TpControl control = TpControl::ABORT;
    std::uint16_t total_size = 0;      // RTS, BAM, EndOfMsgAck
    std::uint8_t total_packets = 0;    // RTS, BAM, EndOfMsgAck
    std::uint8_t max_per_cts = 0;      // RTS
    std::uint8_t packets_to_send = 0;  // CTS; 0 asks the sender to hold
    std::uint8_t next_packet = 0;      // CTS
    std::uint8_t abort_reason = 0;     // Abort
    std::uint32_t pgn = 0;             // the transported group

    [[nodiscard]] static ConnectionManagement request_to_send(std::uint16_t size, std::uint8_t packets,
                                                              std::uint32_t pgn);
    [[nodiscard]] static ConnectionManagement clear_to_send(std::uint8_t packets, std::uint8_t next, std::uint32_t pgn);
    [[nodiscard]] static ConnectionManagement end_of_message_ack(std::uint16_t size, std::uint8_t packets,
                                                                 std::uint32_t pgn);
    [[nodiscard]] static ConnectionManagement broadcast_announce(std::uint16_t size, std::uint8_t packets,
                                                                 std::uint32_t pgn);
    [[nodiscard]] static ConnectionManagement abort(AbortReason reason, std::uint32_t pgn);

    // Empty for a frame shorter than 8 bytes or an unknown control byte.
    [[nodiscard]] static std::optional<ConnectionManagement> decode(std::span<const std::uint8_t> data);
    [[nodiscard]] FrameData encode() const;
};

// Packets needed to carry size bytes.
[[nodiscard]] constexpr std::size_t packets_for(std::size_t size) noexcept {
    return (size + PACKET_PAYLOAD_BYTES - 1) / PACKET_PAYLOAD_BYTES;
}

// TP.DT packet sequence (1-based) of payload, padded with 0xFF.
[[nodiscard]] FrameData data_packet(std::span<const std::uint8_t> payload, std::uint8_t sequence);

}  // namespace halvex::j1939
