// The bytes of transport-protocol frames as a peer sends or expects them,
// written out field by field so that tests check the wire, not our encoder.
#pragma once

#include <cstdint>
#include <vector>

namespace halvex::j1939::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes pgn_bytes(std::uint32_t pgn) {
    return {static_cast<std::uint8_t>(pgn), static_cast<std::uint8_t>(pgn >> 8), static_cast<std::uint8_t>(pgn >> 16)};
}

inline Bytes with_pgn(Bytes head, std::uint32_t pgn) {
    const Bytes tail = pgn_bytes(pgn);
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

inline std::uint8_t low(std::uint16_t v) { return static_cast<std::uint8_t>(v); }
inline std::uint8_t high(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }

inline Bytes rts(std::uint16_t size, std::uint8_t packets, std::uint8_t max_per_cts, std::uint32_t pgn) {
    return with_pgn({16, low(size), high(size), packets, max_per_cts}, pgn);
}
inline Bytes cts(std::uint8_t count, std::uint8_t next, std::uint32_t pgn) {
    return with_pgn({17, count, next, 0xFF, 0xFF}, pgn);
}
inline Bytes end_of_message_ack(std::uint16_t size, std::uint8_t packets, std::uint32_t pgn) {
    return with_pgn({19, low(size), high(size), packets, 0xFF}, pgn);
}
inline Bytes bam(std::uint16_t size, std::uint8_t packets, std::uint32_t pgn) {
    return with_pgn({32, low(size), high(size), packets, 0xFF}, pgn);
}
inline Bytes abort_frame(std::uint8_t reason, std::uint32_t pgn) {
    return with_pgn({255, reason, 0xFF, 0xFF, 0xFF}, pgn);
}

// Payload bytes 0, 1, 2, ... of the given length.
inline Bytes counting(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>(i);
    }
    return data;
}

// TP.DT packet sequence of payload, padded with 0xFF to 8 bytes.
inline Bytes packet(const Bytes& payload, std::uint8_t sequence) {
    Bytes out{sequence};
    const std::size_t offset = (sequence - 1U) * 7U;
    for (std::size_t i = 0; i < 7; ++i) {
        out.push_back(offset + i < payload.size() ? payload[offset + i] : 0xFF);
    }
    return out;
}

}  // namespace halvex::j1939::testing
