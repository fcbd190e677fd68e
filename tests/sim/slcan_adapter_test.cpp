// The adapter's answers to host commands under each acknowledgement style,
// the frames it puts on the bus, and the lines it reports frames with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slcan_adapter.hpp"

namespace halvex::sim {
namespace {

// One row of the table below: input goes in a single feed call to a new, still closed adapter, and
// answers is everything it sends back for that input, joined in order. A carriage return stands
// for acceptance and \a for refusal.
struct CommandCase {
    const char* name;
    AckStyle ack;
    const char* input;
    const char* answers;
    std::size_t frames_on_bus;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase; without it a failing case would be shown as raw bytes, mostly pointers.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class AdapterCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(AdapterCommands, AnswersAndTransmitsAsAnAdapterDoes) {
    const CommandCase& c = GetParam();
    // The second setting turns timestamps on reported frames on or off; it plays no part in these
    // cases.
    SlcanAdapter adapter({c.ack, false});
    std::vector<can::CanFrame> bus;
    EXPECT_EQ(adapter.feed(c.input, bus), c.answers);
    EXPECT_EQ(bus.size(), c.frames_on_bus);
}

// T18EA80B0301FF01 reads as T, the eight identifier digits 18EA80B0, the length 3 and the bytes 01
// FF 01, so FrameTooShort brings two bytes for a length of three and FrameTooLong brings four. The
// identifier cases sit one above the limit: 20000000 after 1FFFFFFF, and 800 after 7FF. Under NONE
// even the refused C is silent, yet V still gets its reply. The overlong line earns a single \a,
// and the S5 after it is accepted. The lambda turns each name into a test name, so names must be
// unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Commands, AdapterCommands,
    ::testing::Values(CommandCase{"CloseWhileClosedIsRefused", AckStyle::CR, "C\r", "\a", 0},
                      CommandCase{"BitRateThenOpen", AckStyle::CR, "S5\rO\r", "\r\r", 0},
                      CommandCase{"OpenWithoutBitRateIsRefused", AckStyle::CR, "O\r", "\a", 0},
                      CommandCase{"BitRateWhileOpenIsRefused", AckStyle::CR, "S5\rO\rS4\r", "\r\r\a", 0},
                      CommandCase{"OpenTwiceIsRefused", AckStyle::CR, "S5\rO\rO\r", "\r\r\a", 0},
                      CommandCase{"UnknownBitRateIsRefused", AckStyle::CR, "S9\r", "\a", 0},
                      CommandCase{"ExtendedFrameWithZ", AckStyle::CR_WITH_Z, "S5\rO\rT18EA80B0301FF01\r", "\r\rZ\r", 1},
                      CommandCase{"StandardFrameWithZ", AckStyle::CR_WITH_Z, "S5\rO\rt1232AABB\r", "\r\rz\r", 1},
                      CommandCase{"FrameWithCr", AckStyle::CR, "S5\rO\rT18EA80B0301FF01\r", "\r\r\r", 1},
                      CommandCase{"NoAcknowledgementsAtAll", AckStyle::NONE, "C\rS5\rO\rT18EA80B0301FF01\r", "", 1},
                      CommandCase{"FrameWhileClosedIsRefused", AckStyle::CR, "S5\rT18EA80B0301FF01\r", "\r\a", 0},
                      CommandCase{"ListenOnlyRefusesFrames", AckStyle::CR, "S5\rL\rT18EA80B0301FF01\r", "\r\r\a", 0},
                      CommandCase{"FrameTooShort", AckStyle::CR, "S5\rO\rT18EA80B0301FF\r", "\r\r\a", 0},
                      CommandCase{"FrameTooLong", AckStyle::CR, "S5\rO\rT18EA80B0301FF0100\r", "\r\r\a", 0},
                      CommandCase{"LengthAboveEight", AckStyle::CR, "S5\rO\rT18EA80B09\r", "\r\r\a", 0},
                      CommandCase{"IdentifierAbove29Bits", AckStyle::CR, "S5\rO\rT200000000\r", "\r\r\a", 0},
                      CommandCase{"StandardIdentifierAbove11Bits", AckStyle::CR, "S5\rO\rt8000\r", "\r\r\a", 0},
                      CommandCase{"NotHex", AckStyle::CR, "S5\rO\rT18EA80BG0\r", "\r\r\a", 0},
                      CommandCase{"LowerCaseHexIsTaken", AckStyle::CR, "S5\rO\rT18ea80b0301ff01\r", "\r\r\r", 1},
                      CommandCase{"RemoteFrame", AckStyle::CR, "S5\rO\rR18EA80B03\r", "\r\r\r", 1},
                      CommandCase{"LineFeedsAreSkipped", AckStyle::CR, "S5\r\nO\r\n", "\r\r", 0},
                      CommandCase{"EmptyLineIsAcknowledged", AckStyle::CR, "\r\r", "\r\r", 0},
                      CommandCase{"VersionQuery", AckStyle::NONE, "V\r", "V1013\r", 0},
                      CommandCase{"UnknownCommand", AckStyle::CR, "Q\r", "\a", 0},
                      CommandCase{
                          "OverlongLineRefusedOnce", AckStyle::CR,
                          "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT\rS5\r",
                          "\a\r", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the decoded fields, where the table above only counts frames. Both kinds arrive in one
// call and must come out in the order sent.
TEST(SlcanAdapter, ParsesTheFrameTheHostSent) {
    SlcanAdapter adapter({AckStyle::CR, false});
    std::vector<can::CanFrame> bus;
    (void)adapter.feed("S5\rO\rT18EA80B0301FF01\rt7FF0\r", bus);
    // An assertion that stops the test, since the lines below index both elements.
    ASSERT_EQ(bus.size(), 2u);
    EXPECT_EQ(bus[0].id, 0x18EA80B0u);
    EXPECT_TRUE(bus[0].extended);
    EXPECT_EQ(bus[0].dlc, 3);
    EXPECT_EQ(bus[0].data[0], 0x01);
    EXPECT_EQ(bus[0].data[1], 0xFF);
    EXPECT_EQ(bus[0].data[2], 0x01);
    // t7FF0 is the identifier 7FF, the highest that fits 11 bits, followed by the length 0 and no
    // data.
    EXPECT_EQ(bus[1].id, 0x7FFu);
    EXPECT_FALSE(bus[1].extended);
    EXPECT_EQ(bus[1].dlc, 0);
}

// A serial port may cut commands anywhere, so an unfinished line has to survive from one feed call
// to the next. The input covers a refusal (C while closed), plain acknowledgements, and frames
// with three and with eight data bytes.
TEST(SlcanAdapter, CommandsSplitIntoSingleBytesGiveTheSameResult) {
    const std::string input = "C\rS5\rO\rT18EA80B0301FF01\rT1CECFF80820200005FF01FF01\r";
    SlcanAdapter whole({AckStyle::CR_WITH_Z, false});
    SlcanAdapter split({AckStyle::CR_WITH_Z, false});
    std::vector<can::CanFrame> whole_bus;
    std::vector<can::CanFrame> split_bus;
    const std::string whole_answers = whole.feed(input, whole_bus);
    std::string split_answers;
    // split_bus is handed to every call, so feed has to append to it; clearing it would lose the
    // first frame.
    for (const char c : input) {
        split_answers += split.feed(std::string(1, c), split_bus);
    }
    EXPECT_EQ(split_answers, whole_answers);
    EXPECT_EQ(split_bus, whole_bus);
}

TEST(SlcanAdapter, ReportsBusFramesOnlyWhileOpen) {
    SlcanAdapter adapter({AckStyle::CR, false});
    // extended is left at its default, and the leading T expected below depends on that default
    // being true.
    can::CanFrame frame;
    frame.id = 0x18EEFF80;
    frame.dlc = 2;
    frame.data[0] = 0xAB;
    frame.data[1] = 0x01;
    EXPECT_FALSE(adapter.frame_to_host(frame));
    std::vector<can::CanFrame> bus;
    (void)adapter.feed("S5\rO\r", bus);
    // T, the identifier 18EEFF80, the length 2, then the bytes AB 01.
    EXPECT_EQ(adapter.frame_to_host(frame), "T18EEFF802AB01\r");
    (void)adapter.feed("C\r", bus);
    EXPECT_FALSE(adapter.frame_to_host(frame));
    (void)adapter.feed("O\r", bus);
    // Closes the channel from the program's side, with no C from the host; reporting must stop
    // just the same.
    adapter.close_channel();
    EXPECT_FALSE(adapter.frame_to_host(frame));
}

TEST(SlcanAdapter, FormatsStandardRemoteAndTimestampedFrames) {
    can::CanFrame standard;
    standard.id = 0x123;
    standard.extended = false;
    standard.dlc = 1;
    standard.data[0] = 0x5A;
    // Without a time the line ends after the data: t, three identifier digits, the length 1 and
    // the byte 5A.
    EXPECT_EQ(format_adapter_frame(standard, std::nullopt), "t12315A\r");
    // A remote frame keeps its length digit, here 3, but no data digits follow it.
    can::CanFrame remote;
    remote.id = 0x18EA80B0;
    remote.remote = true;
    remote.dlc = 3;
    EXPECT_EQ(format_adapter_frame(remote, std::nullopt), "R18EA80B03\r");
    // 61234 ms less one full minute is 1234 ms, written as the four hex digits 04D2.
    EXPECT_EQ(format_adapter_frame(standard, 61234), "t12315A04D2\r");  // wraps each minute

    SlcanAdapter adapter({AckStyle::CR, true});
    std::vector<can::CanFrame> bus;
    (void)adapter.feed("S5\rO\r", bus);
    standard.timestamp = 120.0595;  // 120 059.5 ms: 59 ms into the minute
    // The half millisecond is dropped, not rounded up: 59 is 003B, while 60 would give 003C.
    EXPECT_EQ(adapter.frame_to_host(standard), "t12315A003B\r");
}

TEST(SlcanAdapter, TimestampsCanBeSwitchedByCommandWhileClosed) {
    SlcanAdapter adapter({AckStyle::CR, false});
    std::vector<can::CanFrame> bus;
    // Z1 is accepted because the channel is still closed; Z0 comes after O, so it is refused and
    // timestamps stay on.
    EXPECT_EQ(adapter.feed("Z1\rS5\rO\rZ0\r", bus), "\r\r\r\a");
    can::CanFrame frame;
    frame.id = 0x1;
    frame.timestamp = 1.0;
    // The identifier is padded to eight digits, the length is 0, and 1.0 s is 1000 ms, or 03E8.
    EXPECT_EQ(adapter.frame_to_host(frame), "T00000001003E8\r");
}

}  // namespace
}  // namespace halvex::sim
