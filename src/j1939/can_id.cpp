/*
 * Converts between raw identifiers, PGNs and their separate fields by shifting and masking. One
 * table of shifts serves both: identifier code uses it as it stands, PGN code subtracts
 * PGN_OFFSET. The PDU specific byte is stored as found, and whether it is a destination or part of
 * the group is decided from the PDU format when asked.
 */
#include "j1939/can_id.hpp"

namespace halvex::j1939 {
namespace {

constexpr unsigned SOURCE_SHIFT = 0;
constexpr unsigned PDU_SPECIFIC_SHIFT = 8;
constexpr unsigned PDU_FORMAT_SHIFT = 16;
constexpr unsigned DATA_PAGE_SHIFT = 24;
constexpr unsigned EXTENDED_DATA_PAGE_SHIFT = 25;
constexpr unsigned PRIORITY_SHIFT = 26;

// Within a PGN the fields sit 8 bits lower than in the identifier.
constexpr unsigned PGN_OFFSET = PDU_SPECIFIC_SHIFT;

constexpr std::uint32_t BYTE_MASK = 0xFF;
constexpr std::uint32_t BIT_MASK = 0x1;

constexpr std::uint8_t field(std::uint32_t raw, unsigned shift, std::uint32_t mask) noexcept {
    return static_cast<std::uint8_t>((raw >> shift) & mask);
}

}  // namespace

// 0xFEEE gives format 0xFE, specific 0xEE and both page bits 0. Bits above the 18 of a PGN are
// dropped.
PgnFields PgnFields::of(std::uint32_t pgn) noexcept {
    PgnFields f;
    f.extended_data_page = field(pgn, EXTENDED_DATA_PAGE_SHIFT - PGN_OFFSET, BIT_MASK);
    f.data_page = field(pgn, DATA_PAGE_SHIFT - PGN_OFFSET, BIT_MASK);
    f.pdu_format = field(pgn, PDU_FORMAT_SHIFT - PGN_OFFSET, BYTE_MASK);
    f.pdu_specific = field(pgn, PDU_SPECIFIC_SHIFT - PGN_OFFSET, BYTE_MASK);
    return f;
}

std::uint32_t PgnFields::pgn() const noexcept {
    // The page fields are bytes that hold one bit; masking keeps a larger value from spilling into
    // its neighbour.
    return ((std::uint32_t{extended_data_page} & BIT_MASK) << (EXTENDED_DATA_PAGE_SHIFT - PGN_OFFSET)) |
           ((std::uint32_t{data_page} & BIT_MASK) << (DATA_PAGE_SHIFT - PGN_OFFSET)) |
           (std::uint32_t{pdu_format} << (PDU_FORMAT_SHIFT - PGN_OFFSET)) |
           (std::uint32_t{pdu_specific} << (PDU_SPECIFIC_SHIFT - PGN_OFFSET));
}

std::uint32_t PgnFields::group_pgn() const noexcept {
    // Works on a copy, so the destination stays in this object. 0xEAFF has format 234, below 240,
    // and becomes 0xEA00; 0xFEEE stays whole.
    PgnFields group = *this;
    if (group.is_pdu1()) {
        group.pdu_specific = 0;
    }
    return group.pgn();
}

// 0x18FEEE00 gives priority 6, format 0xFE, specific 0xEE and source 0. Bits 29 to 31 are ignored,
// so flags kept there do not reach any field.
CanId CanId::decode(std::uint32_t raw) noexcept {
    CanId id;
    id.priority = field(raw, PRIORITY_SHIFT, MAX_PRIORITY_VALUE);
    id.group.extended_data_page = field(raw, EXTENDED_DATA_PAGE_SHIFT, BIT_MASK);
    id.group.data_page = field(raw, DATA_PAGE_SHIFT, BIT_MASK);
    id.group.pdu_format = field(raw, PDU_FORMAT_SHIFT, BYTE_MASK);
    id.group.pdu_specific = field(raw, PDU_SPECIFIC_SHIFT, BYTE_MASK);
    id.source = field(raw, SOURCE_SHIFT, BYTE_MASK);
    return id;
}

std::uint32_t CanId::encode() const noexcept {
    // The inverse of decode for the 29 identifier bits. A priority above 7 keeps its low three
    // bits: 9 is sent as 1.
    return ((std::uint32_t{priority} & MAX_PRIORITY_VALUE) << PRIORITY_SHIFT) |
           ((std::uint32_t{group.extended_data_page} & BIT_MASK) << EXTENDED_DATA_PAGE_SHIFT) |
           ((std::uint32_t{group.data_page} & BIT_MASK) << DATA_PAGE_SHIFT) |
           (std::uint32_t{group.pdu_format} << PDU_FORMAT_SHIFT) |
           (std::uint32_t{group.pdu_specific} << PDU_SPECIFIC_SHIFT) | (std::uint32_t{source} << SOURCE_SHIFT);
}

CanId CanId::for_pgn(std::uint32_t pgn, std::uint8_t priority, std::uint8_t source, std::uint8_t destination) noexcept {
    CanId id;
    id.priority = priority;
    id.group = PgnFields::of(pgn);
    // PGN 0xEA00, priority 6, source 0x80 and destination 0x21 encode to 0x18EA2180. For a PDU2
    // group the destination argument is not used, since that byte belongs to the PGN.
    if (id.group.is_pdu1()) {
        id.group.pdu_specific = destination;
    }
    id.source = source;
    return id;
}

}  // namespace halvex::j1939
