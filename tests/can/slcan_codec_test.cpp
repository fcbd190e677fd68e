/*
 * Compares the text that the SLCAN encoder produces with whole expected strings, so that letter,
 * hex case, zero padding and the closing CR all count. Valid frames and bit rates run through
 * tables, while values without an encoding must raise InvalidValueError instead of yielding a
 * line.
 */
#include <gtest/gtest.h>

#include "can/codec/slcan_codec.hpp"
#include "can/frame_collector.hpp"
#include "core/errors.hpp"

namespace halvex::can::slcan {
namespace {

using testing::extended_frame;

using testing::standard_frame;
constexpr auto remote = testing::remote_frame;

struct EncodeCase {
    const char* what;
    CanFrame frame;
    const char* wire;
};

TEST(SlcanEncode, FramesGoOutAsExactBytes) {
    // An extended ID takes eight hex digits and a standard ID three, then comes one digit of
    // length and two per data byte: 0x123 with AA BB gives t, 123, 2, AABB. A remote frame states
    // its length but carries no data, so the {9, 9} given to the extended remote must not show up.
    const EncodeCase cases[] = {
        {"request for PGN 130817", extended_frame(0x18EA80B0, {0x01, 0xFF, 0x01}), "T18EA80B0301FF01\r"},
        {"eight bytes", extended_frame(0x1CEBFFB0, {1, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}),
         "T1CEBFFB080123456789ABCDEF\r"},
        {"no data", extended_frame(0x0, {}), "T000000000\r"},
        {"widest extended ID", extended_frame(0x1FFFFFFF, {0xA5}), "T1FFFFFFF1A5\r"},
        {"standard", standard_frame(0x123, {0xAA, 0xBB}), "t1232AABB\r"},
        {"widest standard ID", standard_frame(0x7FF, {}), "t7FF0\r"},
        {"extended remote", remote(extended_frame(0x18EA80B0, {9, 9}), 3), "R18EA80B03\r"},
        {"standard remote", remote(standard_frame(0x001, {}), 8), "r0018\r"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_frame(c.frame), c.wire) << c.what;
    }
}

TEST(SlcanEncode, FramesThatCannotGoOnABusAreRefused) {
    // Built valid and then given a bad dlc, so the length is the one thing wrong with it.
    CanFrame nine = extended_frame(1, {});
    nine.dlc = 9;
    EXPECT_THROW(encode_frame(nine), InvalidValueError);
    // Both IDs lie one above the widest that fits: 0x1FFFFFFF for 29 bits, 0x7FF for 11.
    EXPECT_THROW(encode_frame(extended_frame(0x20000000, {})), InvalidValueError);
    EXPECT_THROW(encode_frame(standard_frame(0x800, {})), InvalidValueError);
}

TEST(SlcanCommands, OpenAndCloseAreOneLetterAndCr) {
    EXPECT_EQ(open_command(), "O\r");
    EXPECT_EQ(close_command(), "C\r");
}

TEST(SlcanCommands, EveryStandardBitRateHasItsCode) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {10'000, "S0\r"},  {20'000, "S1\r"},  {50'000, "S2\r"},  {100'000, "S3\r"},   {125'000, "S4\r"},
        {250'000, "S5\r"}, {500'000, "S6\r"}, {800'000, "S7\r"}, {1'000'000, "S8\r"},
    };
    for (const auto& [rate, command] : cases) {
        EXPECT_EQ(bitrate_command(rate), command) << rate;
    }
}

TEST(SlcanCommands, RateWithoutCodeIsAnInvalidValue) {
    // The neighbours of 250'000 would pass if rates were rounded to the nearest code.
    for (std::uint32_t rate : {0U, 83'333U, 249'999U, 250'001U, 2'000'000U}) {
        EXPECT_THROW(bitrate_command(rate), InvalidValueError) << rate;
    }
    // The loop above already demands the throw for this rate; this block looks at the message,
    // which must name the refused number.
    try {
        bitrate_command(83'333);
    } catch (const InvalidValueError& e) {
        EXPECT_NE(std::string(e.what()).find("83333"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace halvex::can::slcan
