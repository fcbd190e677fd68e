// The 29-bit identifier of a J1939 frame (J1939-21), decoded once into its
// fields so that dispatch works on named parts, never on raw bits.
#pragma once

#include <cstdint>

#include "j1939/message.hpp"

namespace halvex::j1939 {

// PDU formats from here on are PDU2: broadcast, PDU specific is a group extension.
inline constexpr std::uint8_t PDU2_FIRST_FORMAT = 240;
inline constexpr std::uint8_t MAX_PRIORITY_VALUE = 7;
inline constexpr std::uint8_t DEFAULT_PRIORITY = 6;
inline constexpr std::uint32_t MAX_PGN = 0x3FFFF;  // extended data page, data page, PDU format, PDU specific

// A PGN split into the fields it occupies in an identifier.
struct PgnFields {
    std::uint8_t extended_data_page = 0;
    std::uint8_t data_page = 0;
    std::uint8_t pdu_format = 0;
    std::uint8_t pdu_specific = 0;

    [[nodiscard]] static PgnFields of(std::uint32_t pgn) noexcept;
    // The fields joined again, PDU specific included whatever the format.
    [[nodiscard]] std::uint32_t pgn() const noexcept;
    [[nodiscard]] bool is_pdu1() const noexcept { return pdu_format < PDU2_FIRST_FORMAT; }
    // The PGN of the group: for PDU1 groups the PDU specific byte (a destination) is not part of it.
    [[nodiscard]] std::uint32_t group_pgn() const noexcept;
};

struct CanId {
    std::uint8_t priority = DEFAULT_PRIORITY;
    PgnFields group;
    std::uint8_t source = NULL_ADDRESS;

    [[nodiscard]] static CanId decode(std::uint32_t raw) noexcept;
    [[nodiscard]] std::uint32_t encode() const noexcept;

    [[nodiscard]] std::uint32_t pgn() const noexcept { return group.group_pgn(); }
    [[nodiscard]] std::uint8_t destination() const noexcept {
        return group.is_pdu1() ? group.pdu_specific : GLOBAL_ADDRESS;
    }

    // An identifier for pgn (its PDU specific ignored for PDU1 groups) from source to destination.
    [[nodiscard]] static CanId for_pgn(std::uint32_t pgn, std::uint8_t priority, std::uint8_t source,
                                       std::uint8_t destination) noexcept;
};

}  // namespace halvex::j1939
