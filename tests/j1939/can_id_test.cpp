/*
 * Checks that a 29-bit J1939 identifier splits into its fields and packs back into the same
 * number. A table of raw identifiers goes through decode, encode and for_pgn, so each row tests
 * both directions. Two short tests then pin how for_pgn treats the destination and what happens to
 * bits above the identifier.
 */
#include "j1939/can_id.hpp"

#include <gtest/gtest.h>

namespace halvex::j1939 {
namespace {

// pgn stands apart from the PDU bytes because a PDU1 group leaves its specific byte, the
// destination, out of the PGN.
struct IdCase {
    const char* what;
    std::uint32_t raw;
    std::uint8_t priority;
    std::uint8_t extended_data_page;
    std::uint8_t data_page;
    std::uint8_t pdu_format;
    std::uint8_t pdu_specific;
    std::uint8_t source;
    std::uint32_t pgn;
    std::uint8_t destination;
};

// The top byte packs priority, extended data page and data page: 0x0E is 011 1 0 in binary, so
// priority 3, extended page 1, page 0.
const IdCase ID_CASES[] = {
    {"request to 128 from 176", 0x18EA80B0, 6, 0, 0, 0xEA, 0x80, 0xB0, PGN_REQUEST, 128},
    {"settings message, PDU2 on data page 1", 0x19FF01B0, 6, 0, 1, 0xFF, 0x01, 0xB0, 0x1FF01, GLOBAL_ADDRESS},
    {"address claimed to all", 0x18EEFFB0, 6, 0, 0, 0xEE, 0xFF, 0xB0, PGN_ADDRESS_CLAIMED, GLOBAL_ADDRESS},
    {"TP.DT to 176 at priority 7", 0x1CEBB080, 7, 0, 0, 0xEB, 0xB0, 0x80, PGN_TP_DT, 176},
    {"extended data page", 0x0E00FE01, 3, 1, 0, 0x00, 0xFE, 0x01, 0x20000, 0xFE},
    {"first PDU2 format", 0x00F00000, 0, 0, 0, 0xF0, 0x00, 0x00, 0xF000, GLOBAL_ADDRESS},
};

TEST(CanIdTest, DecodesEveryFieldAndEncodesBack) {
    for (const IdCase& c : ID_CASES) {
        SCOPED_TRACE(c.what);
        const CanId id = CanId::decode(c.raw);
        EXPECT_EQ(id.priority, c.priority);
        EXPECT_EQ(id.group.extended_data_page, c.extended_data_page);
        EXPECT_EQ(id.group.data_page, c.data_page);
        EXPECT_EQ(id.group.pdu_format, c.pdu_format);
        EXPECT_EQ(id.group.pdu_specific, c.pdu_specific);
        EXPECT_EQ(id.source, c.source);
        EXPECT_EQ(id.pgn(), c.pgn);
        EXPECT_EQ(id.destination(), c.destination);
        EXPECT_EQ(id.encode(), c.raw);
        // For a PDU1 row the low byte of the PGN is zero and for_pgn fills it from the
        // destination: 0xEA00 with 128 gives 0x18EA80B0 again.
        EXPECT_EQ(
            CanId::for_pgn(c.pgn | (id.group.is_pdu1() ? 0U : c.pdu_specific), c.priority, c.source, c.destination)
                .encode(),
            c.raw);
    }
}

TEST(CanIdTest, ForPgnPutsTheDestinationOnlyIntoPdu1Groups) {
    // A PDU2 group keeps its group extension whatever the destination.
    EXPECT_EQ(CanId::for_pgn(0x1FF01, 6, 0xB0, 128).encode(), 0x19FF01B0U);
    // A PDU1 PGN given with a PDU specific byte: the destination replaces it.
    EXPECT_EQ(CanId::for_pgn(0xEA12, 6, 0xB0, 128).encode(), 0x18EA80B0U);
}

TEST(CanIdTest, BitsAboveTheIdentifierAreIgnored) {
    // The mask sets bits 29 to 31, which lie outside the identifier.
    EXPECT_EQ(CanId::decode(0xE0000000 | 0x18EA80B0).encode(), 0x18EA80B0U);
}

}  // namespace
}  // namespace halvex::j1939
