// The Acknowledgement group (PGN 59392) of J1939-21, as a node answers a
// Request it cannot serve.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace halvex::j1939 {

enum class AcknowledgementControl : std::uint8_t {
    POSITIVE = 0,
    NEGATIVE = 1,
    ACCESS_DENIED = 2,
    CANNOT_RESPOND = 3,
};

// Control byte, group function 0xFF, two reserved bytes, the address that
// asked, the PGN it asked for (least significant byte first).
[[nodiscard]] std::array<std::uint8_t, 8> acknowledgement(AcknowledgementControl control, std::uint32_t pgn,
                                                          std::uint8_t requester);

struct Acknowledgement {
    std::uint8_t control = 0;  // an AcknowledgementControl, or a value J1939-21 reserves
    std::uint8_t requester = 0;
    std::uint32_t pgn = 0;
};

// The fields of a received Acknowledgement; none when it is shorter than
// eight bytes.
[[nodiscard]] std::optional<Acknowledgement> read_acknowledgement(std::span<const std::uint8_t> data);

[[nodiscard]] inline std::array<std::uint8_t, 8> negative_acknowledgement(std::uint32_t pgn, std::uint8_t requester) {
    return acknowledgement(AcknowledgementControl::NEGATIVE, pgn, requester);
}

}  // namespace halvex::j1939
