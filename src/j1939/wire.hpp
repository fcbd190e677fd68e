// Byte-level facts shared by every J1939 frame we build or read: byte order,
// the positions that more than one frame kind uses, and the PGN a Request
// may carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace halvex::j1939 {

inline constexpr unsigned BITS_PER_BYTE = 8;
// TP.DT: the packet's sequence number precedes its 7 payload bytes.
inline constexpr std::size_t SEQUENCE_BYTE = 0;
// A Request carries the requested PGN in its first three bytes.
inline constexpr std::size_t REQUEST_BYTES = 3;
inline constexpr std::uint64_t MAX_REQUESTED_PGN = 0xFFFFFF;

// J1939 puts multi-byte values least significant byte first.
[[nodiscard]] constexpr std::uint64_t read_little_endian(std::span<const std::uint8_t> bytes) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size() && i < sizeof(value); ++i) {
        value |= std::uint64_t{bytes[i]} << (i * BITS_PER_BYTE);
    }
    return value;
}

constexpr void write_little_endian(std::uint64_t value, std::span<std::uint8_t> out) noexcept {
    for (std::size_t i = 0; i < out.size() && i < sizeof(value); ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (i * BITS_PER_BYTE));
    }
}

// The PGN a Request may ask for, narrowed; InvalidValueError "PGN must be a
// maximum 3-byte value." above 0xFFFFFF.
[[nodiscard]] std::uint32_t requestable_pgn(std::uint64_t pgn);

}  // namespace halvex::j1939
