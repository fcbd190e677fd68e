/*
 * Builds and parses the 8-byte frames of the transport protocol and keeps no state between calls.
 * The factory functions set the fields that their kind of message uses, and encode lays them out
 * according to control. decode goes the other way but fills every field from the raw bytes, so its
 * caller must look at control before using the others. data_packet cuts one numbered piece out of
 * a payload.
 */
#include "j1939/transport_frames.hpp"

#include <algorithm>

#include "j1939/wire.hpp"

namespace halvex::j1939 {
namespace {

// Byte positions within a TP.CM frame.
constexpr std::size_t CONTROL_BYTE = 0;
constexpr std::size_t SIZE_LOW_BYTE = 1;
constexpr std::size_t SIZE_BYTES = 2;
constexpr std::size_t PACKETS_BYTE = 3;
constexpr std::size_t MAX_PER_CTS_BYTE = 4;
// Bytes 1 and 2 again: they hold the size in RTS, BAM and EndOfMsgAck, but the packet count and
// next packet in a CTS, and byte 1 holds the reason in an Abort.
constexpr std::size_t CTS_COUNT_BYTE = 1;
constexpr std::size_t CTS_NEXT_BYTE = 2;
constexpr std::size_t ABORT_REASON_BYTE = 1;
constexpr std::size_t PGN_FIRST_BYTE = 5;
constexpr std::size_t PGN_BYTES = 3;

// The enum has a fixed underlying type, so casting an arbitrary byte to it is well defined. A new
// TpControl value must be listed here too, or decode will reject it.
bool is_known_control(std::uint8_t value) {
    switch (static_cast<TpControl>(value)) {
        case TpControl::REQUEST_TO_SEND:
        case TpControl::CLEAR_TO_SEND:
        case TpControl::END_OF_MESSAGE_ACK:
        case TpControl::BROADCAST_ANNOUNCE:
        case TpControl::ABORT:
            return true;
    }
    return false;
}

ConnectionManagement sized(TpControl control, std::uint16_t size, std::uint8_t packets, std::uint32_t pgn) {
    ConnectionManagement cm;
    cm.control = control;
    cm.total_size = size;
    cm.total_packets = packets;
    cm.pgn = pgn;
    return cm;
}

void put_size_and_packets(FrameData& out, const ConnectionManagement& cm) {
    write_little_endian(cm.total_size, std::span(out).subspan(SIZE_LOW_BYTE, SIZE_BYTES));
    out[PACKETS_BYTE] = cm.total_packets;
}

}  // namespace

ConnectionManagement ConnectionManagement::request_to_send(std::uint16_t size, std::uint8_t packets,
                                                           std::uint32_t pgn) {
    ConnectionManagement cm = sized(TpControl::REQUEST_TO_SEND, size, packets, pgn);
    cm.max_per_cts = NO_PACKET_LIMIT;
    return cm;
}

ConnectionManagement ConnectionManagement::clear_to_send(std::uint8_t packets, std::uint8_t next, std::uint32_t pgn) {
    ConnectionManagement cm;
    cm.control = TpControl::CLEAR_TO_SEND;
    cm.packets_to_send = packets;
    cm.next_packet = next;
    cm.pgn = pgn;
    return cm;
}

ConnectionManagement ConnectionManagement::end_of_message_ack(std::uint16_t size, std::uint8_t packets,
                                                              std::uint32_t pgn) {
    return sized(TpControl::END_OF_MESSAGE_ACK, size, packets, pgn);
}

ConnectionManagement ConnectionManagement::broadcast_announce(std::uint16_t size, std::uint8_t packets,
                                                              std::uint32_t pgn) {
    return sized(TpControl::BROADCAST_ANNOUNCE, size, packets, pgn);
}

ConnectionManagement ConnectionManagement::abort(AbortReason reason, std::uint32_t pgn) {
    ConnectionManagement cm;
    cm.control = TpControl::ABORT;
    cm.abort_reason = static_cast<std::uint8_t>(reason);
    cm.pgn = pgn;
    return cm;
}

// The length is tested first, so an empty frame is never indexed; bytes after the eighth are
// ignored. Size and packet count are not compared with each other here.
std::optional<ConnectionManagement> ConnectionManagement::decode(std::span<const std::uint8_t> data) {
    if (data.size() < SINGLE_FRAME_BYTES || !is_known_control(data[CONTROL_BYTE])) {
        return std::nullopt;
    }
    ConnectionManagement cm;
    cm.control = static_cast<TpControl>(data[CONTROL_BYTE]);
    cm.total_size = static_cast<std::uint16_t>(read_little_endian(data.subspan(SIZE_LOW_BYTE, SIZE_BYTES)));
    cm.total_packets = data[PACKETS_BYTE];
    cm.max_per_cts = data[MAX_PER_CTS_BYTE];
    // Overlaps the size read above: an RTS for 20 bytes also yields packets_to_send = 20 and
    // next_packet = 0, which mean nothing for that control.
    cm.packets_to_send = data[CTS_COUNT_BYTE];
    cm.next_packet = data[CTS_NEXT_BYTE];
    cm.abort_reason = data[ABORT_REASON_BYTE];
    cm.pgn = static_cast<std::uint32_t>(read_little_endian(data.subspan(PGN_FIRST_BYTE, PGN_BYTES)));
    return cm;
}

// Bytes that the control does not use keep the 0xFF filling, such as bytes 3 and 4 of a CTS or
// bytes 2 to 4 of an Abort.
FrameData ConnectionManagement::encode() const {
    FrameData out;
    out.fill(PADDING);
    out[CONTROL_BYTE] = static_cast<std::uint8_t>(control);
    switch (control) {
        case TpControl::REQUEST_TO_SEND:
            put_size_and_packets(out, *this);
            out[MAX_PER_CTS_BYTE] = max_per_cts;
            break;
        case TpControl::END_OF_MESSAGE_ACK:
        case TpControl::BROADCAST_ANNOUNCE:
            put_size_and_packets(out, *this);
            break;
        case TpControl::CLEAR_TO_SEND:
            out[CTS_COUNT_BYTE] = packets_to_send;
            out[CTS_NEXT_BYTE] = next_packet;
            break;
        case TpControl::ABORT:
            out[ABORT_REASON_BYTE] = abort_reason;
            break;
    }
    // Common to all controls, lowest byte first: group 0x00FEEC goes out as EC FE 00.
    write_little_endian(pgn, std::span(out).subspan(PGN_FIRST_BYTE, PGN_BYTES));
    return out;
}

FrameData data_packet(std::span<const std::uint8_t> payload, std::uint8_t sequence) {
    FrameData out;
    out.fill(PADDING);
    out[SEQUENCE_BYTE] = sequence;
    // For a 20-byte payload, packet 3 starts at (3 - 1) * 7 = 14 and carries the last 6 bytes,
    // leaving one byte of padding. Sequence 0 wraps to a huge offset and so yields padding only.
    const std::size_t offset = (std::size_t{sequence} - 1) * PACKET_PAYLOAD_BYTES;
    // Also protects the unsigned subtraction below, which would wrap for an offset beyond the end.
    if (offset < payload.size()) {
        const std::size_t count = std::min(PACKET_PAYLOAD_BYTES, payload.size() - offset);
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin() + 1);
    }
    return out;
}

}  // namespace halvex::j1939
