// The received-message record's text form and equality, the buffer's reads
// (copies, arrival order, inclusive time ranges) and its bound, and the
// access point's constants.
#include <gtest/gtest.h>

#include "protocol/access_point/testpoint_can.hpp"

namespace halvex::protocol {
namespace {

// Checks the received-message record and the bounded buffer that holds such records, without a bus
// or threads. Records are appended with made-up times and a distinct first byte, and the reads are
// compared by those bytes. Reads by time and PGN return copies and leave the buffer as it was,
// while a cursor held by the reader remembers how far that reader has come. Appending past the
// limit drops the oldest records, which a slow cursor then misses.
TEST(RxCanMessage, TextFormShowsSixDecimalsLowerCaseHexAndPackedBytes) {
    const RxCanMessage message{12.5, 130817, {0x73, 0xA6}};
    EXPECT_EQ(message.to_string(), "CanMessage(timestamp=12.500000, pgn=0x1ff01, data=73a6)");
    EXPECT_EQ((RxCanMessage{0.0, 0, {}}).to_string(), "CanMessage(timestamp=0.000000, pgn=0x0, data=)");
    EXPECT_EQ((RxCanMessage{1.0000004, 0xEA00, {0x00, 0x0F, 0xFF}}).to_string(),
              "CanMessage(timestamp=1.000000, pgn=0xea00, data=000fff)");
}

// Two records are equal when PGN and data match, so a test that compares whole records says
// nothing about when they arrived.
TEST(RxCanMessage, EqualityIgnoresTheTimestamp) {
    EXPECT_EQ((RxCanMessage{1.0, 5, {1, 2}}), (RxCanMessage{2.0, 5, {1, 2}}));
    EXPECT_NE((RxCanMessage{1.0, 5, {1, 2}}), (RxCanMessage{1.0, 6, {1, 2}}));
    EXPECT_NE((RxCanMessage{1.0, 5, {1, 2}}), (RxCanMessage{1.0, 5, {1, 3}}));
}

// Two records share the time 11.0 with different PGNs, and PGN 100 comes before and after 200, so
// arrival order, time bounds and the PGN filter can each be told apart.
class RxBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        buffer.append({10.0, 100, {1}});
        buffer.append({11.0, 200, {2}});
        buffer.append({11.0, 100, {3}});
        buffer.append({12.0, 100, {4}});
    }
    // The first byte identifies a record. at() throws on a record without data, so those used here
    // need at least one byte.
    static std::vector<std::uint8_t> first_bytes(const std::vector<RxCanMessage>& messages) {
        std::vector<std::uint8_t> bytes;
        for (const auto& m : messages) {
            bytes.push_back(m.data.at(0));
        }
        return bytes;
    }
    RxMessageBuffer buffer;
};

TEST_F(RxBuffer, ReadsSelectInArrivalOrderWithInclusiveBounds) {
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(first_bytes(buffer.all()), (Bytes{1, 2, 3, 4}));
    // Both bounds are the same instant and still select the two records stamped with it.
    EXPECT_EQ(first_bytes(buffer.select(std::nullopt, 11.0, 11.0)), (Bytes{2, 3}));
    EXPECT_EQ(first_bytes(buffer.select(std::nullopt, 10.0, 12.0)), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(first_bytes(buffer.select(std::nullopt, 12.5, 13.0)), Bytes{});
    // A range whose start lies after its end selects nothing and is no error.
    EXPECT_EQ(first_bytes(buffer.select(std::nullopt, 12.0, 10.0)), Bytes{});
    EXPECT_EQ(first_bytes(buffer.with_pgn(100)), (Bytes{1, 3, 4}));
    EXPECT_EQ(first_bytes(buffer.with_pgn(300)), Bytes{});
    // Both filters apply: record 2 is inside the range but has PGN 200, and record 1 has the PGN
    // but came at 10.0.
    EXPECT_EQ(first_bytes(buffer.select(100, 11.0, 12.0)), (Bytes{3, 4}));
}

TEST_F(RxBuffer, ReadsAreCopiesThatOutliveAClear) {
    auto copy = buffer.all();
    // Changing the copy must not reach the record held in the buffer.
    copy[0].data[0] = 99;
    EXPECT_EQ(buffer.all()[0].data[0], 1);
    buffer.clear();
    EXPECT_TRUE(buffer.all().empty());
    EXPECT_EQ(copy.size(), 4u);
}

// A reader that keeps its cursor gets each message once: everything held at
// its first look, then only what came since, across a clear too.
TEST_F(RxBuffer, ACursorTakesEachMessageOnce) {
    using Bytes = std::vector<std::uint8_t>;
    // A new cursor stands before the oldest held record, so its first read takes all four.
    RxCursor cursor;
    EXPECT_EQ(first_bytes(buffer.take_after(cursor)), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(first_bytes(buffer.take_after(cursor)), Bytes{});
    buffer.append({13.0, 100, {5}});
    EXPECT_EQ(first_bytes(buffer.take_after(cursor)), Bytes{5});
    // The clear must not set the cursor's count back or leave it ahead of new records: record 6,
    // appended next, has to be delivered once.
    buffer.clear();
    EXPECT_EQ(first_bytes(buffer.take_after(cursor)), Bytes{});
    buffer.append({14.0, 100, {6}});
    EXPECT_EQ(first_bytes(buffer.take_after(cursor)), Bytes{6});
    RxCursor fresh;
    EXPECT_EQ(first_bytes(buffer.take_after(fresh)), Bytes{6});
    // The other reads are not affected by any cursor.
    EXPECT_EQ(first_bytes(buffer.all()), Bytes{6});
}

// What was dropped before the reader looked is gone; the rest comes once.
TEST(RxBufferBound, ACursorBehindTheDroppedMessagesTakesWhatIsHeld) {
    RxMessageBuffer small(3);
    RxCursor cursor;
    small.append({0.0, 1, {0}});
    ASSERT_EQ(small.take_after(cursor).size(), 1u);
    // Five more records go into a buffer of three, so 1 and 2 are dropped before the cursor looks
    // again; it gets 3, 4 and 5.
    for (std::uint8_t i = 1; i < 6; ++i) {
        small.append({static_cast<double>(i), 1, {i}});
    }
    const auto taken = small.take_after(cursor);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken.front().data[0], 3);
    EXPECT_EQ(taken.back().data[0], 5);
    EXPECT_TRUE(small.take_after(cursor).empty());
}

TEST(RxBufferBound, DropsTheOldestBeyondTheLimit) {
    RxMessageBuffer small(3);
    // Records 0 to 4 with a limit of three leave 2, 3 and 4, still in arrival order.
    for (std::uint8_t i = 0; i < 5; ++i) {
        small.append({static_cast<double>(i), 1, {i}});
    }
    const auto kept = small.all();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.front().data[0], 2);
    EXPECT_EQ(kept.back().data[0], 4);
    EXPECT_EQ(RxMessageBuffer::DEFAULT_LIMIT, 100000u);
}

// These values are seen on the bus or in timing: the tests of the access point expect source
// address 0xB0, which is 176, and a claim that gives up after 2 s.
TEST(AccessPointConstants, AreThoseOfTheHostNode) {
    EXPECT_EQ(ADDRESS_CLAIMED_TIMEOUT_S, 2);
    EXPECT_EQ(CAN_BITRATE, 250000u);
    EXPECT_EQ(PREFERABLE_ADDRESS, 176);
}

}  // namespace
}  // namespace halvex::protocol
