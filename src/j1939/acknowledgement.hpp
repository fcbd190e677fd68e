// The Acknowledgement group (PGN 59392) of J1939-21, as a node answers a
// Request it cannot serve.
#pragma once

#include <array>
#include <cstdint>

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

[[nodiscard]] inline std::array<std::uint8_t, 8> negative_acknowledgement(std::uint32_t pgn, std::uint8_t requester) {
    return acknowledgement(AcknowledgementControl::NEGATIVE, pgn, requester);
}

}  // namespace halvex::j1939
