// The candump log lines our traces write and the sim replays: exact text for
// each kind of frame, and a reader that takes what can-utils writes and
// refuses what is not a classic frame's line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "can/bus/frame_trace.hpp"
#include "can/codec/candump_log.hpp"
#include "support/process_id.hpp"

namespace halvex::can {
namespace {

// The DLC is the number of bytes, except for a remote frame, which carries none and takes
// remote_dlc instead. The copy does not check for room, so bytes must fit in the frame's data.
CanFrame frame(std::uint32_t id, bool extended, std::vector<std::uint8_t> bytes, bool remote = false,
               std::uint8_t remote_dlc = 0) {
    CanFrame f;
    f.id = id;
    f.extended = extended;
    f.remote = remote;
    f.dlc = remote ? remote_dlc : static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data.begin());
    return f;
}

struct LineCase {
    const char* what;
    CanFrame frame;
    double timestamp;
    std::string line;
};

TEST(CandumpLog, WritesEachKindOfFrameAsCandumpDoes) {
    const LineCase cases[] = {
        {"an address claim", frame(0x18EEFF80, true, {0xA5, 0xF4, 0xA0, 0x54, 0x00, 0x8C, 0x00, 0x00}),
         1734567890.123456, "(1734567890.123456) can0 18EEFF80#A5F4A054008C0000"},
        {"a standard frame", frame(0x123, false, {0xDE, 0xAD}), 12.5, "(12.500000) can0 123#DEAD"},
        {"no data", frame(0x7FF, false, {}), 0.0, "(0.000000) can0 7FF#"},
        {"a remote frame", frame(0x123, false, {}, true), 1.0, "(1.000000) can0 123#R"},
        {"a remote frame with its DLC", frame(0x1ABCDEF0, true, {}, true, 3), 1.0, "(1.000000) can0 1ABCDEF0#R3"},
        {"micro-seconds rounded", frame(0x001, false, {0x01}), 2.0000004, "(2.000000) can0 001#01"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(format_candump_line(c.frame, c.timestamp), c.line);
        // The formatted line has no line end; adding one here shows that the reader accepts a line
        // as it stands in a file.
        const auto read = parse_candump_line(c.line + "\n");
        ASSERT_TRUE(read.has_value());
        // Compares the whole frame, so a remote frame's DLC must survive too: "R" reads back as 0
        // and "R3" as 3.
        EXPECT_EQ(read->frame, c.frame);
        EXPECT_EQ(read->interface, "can0");
        // Six decimals are all the line keeps: 2.0000004 comes back as 2.000000, off by 0.0000004
        // and so within the tolerance.
        EXPECT_NEAR(read->timestamp, c.timestamp, 1e-6);
    }
}

TEST(CandumpLog, ReadsWhatOtherToolsWriteAndRefusesTheRest) {
    // Differs from our own lines in its lower-case id, the "R" after the data and the CR before
    // the line feed.
    const auto read = parse_candump_line("(1600000000.000001) vcan0 18fef100#0102030405060708 R\r\n");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->interface, "vcan0");
    EXPECT_EQ(read->frame.id, 0x18FEF100U);
    EXPECT_EQ(read->frame.dlc, 8);
    // Each line breaks one rule of a classic frame's line. For example, 800 is above the 11-bit
    // limit 7FF, 20000080 is above the 29-bit limit 1FFFFFFF, 1234 has neither three nor eight id
    // digits, "##" marks a CAN FD frame, nine bytes and R9 exceed a length of 8, and a single "0"
    // is half a byte.
    for (const char* bad : {
             "",
             "# a comment",
             "(1.0) can0",
             "1.000000 can0 123#00",
             "(1.000000) can0 123#0",
             "(1.000000) can0 123##1DEAD",
             "(1.000000) can0 20000080#0000000000000000",
             "(1.000000) can0 800#00",
             "(1.000000) can0 1234#00",
             "(1.000000) can0 123#000102030405060708",
             "(1.000000) can0 123#R9",
             "(1.000000) can0 123#GG",
             "(-1.000000) can0 123#00",
             "(1.000000) a-very-long-name0 123#00",
             "(1.000000) can\x01 123#00",
         }) {
        EXPECT_FALSE(parse_candump_line(bad).has_value()) << bad;
    }
    // The zeros alone fill MAX_CANDUMP_LINE, so the text before them takes the line past it.
    EXPECT_FALSE(parse_candump_line("(1.000000) can0 123#" + std::string(MAX_CANDUMP_LINE, '0')).has_value());
}

class TraceFile : public ::testing::Test {
protected:
    // Runs after the test body's own trace is destroyed, and also when an assertion ended the test
    // early. Removing a file that was never made is no error.
    ~TraceFile() override { std::filesystem::remove(path); }
    [[nodiscard]] std::vector<std::string> lines() const {
        // Opens the file anew on each call, so it sees only what has left the trace's own buffers
        // while the trace is still open.
        std::ifstream in(path);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) {
            all.push_back(line);
        }
        return all;
    }
    // The process id keeps test programs running at the same time off each other's file.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("halvex-trace-" + std::to_string(halvex::testing::current_process_id()) + ".log");
};

// Each line is on disk as soon as it is written: a trace of a crash keeps
// everything up to it.
TEST_F(TraceFile, WritesEveryFrameAtOnceAndStopsAtItsBound) {
    const std::string line = "(1.000000) can0 123#DEAD";
    // Room for exactly three lines: 24 characters and a line end make 25 bytes, so the bound is
    // 75.
    const auto trace = FrameTrace::create(path, 3 * (line.size() + 1));
    for (int i = 0; i < 3; ++i) {
        trace->write(frame(0x123, false, {0xDE, 0xAD}), 1.0);
        EXPECT_EQ(lines().size(), static_cast<std::size_t>(i + 1));
    }
    // Reaching the bound exactly does not count as full; the fourth line, which would need 100
    // bytes, is dropped whole and sets it.
    EXPECT_FALSE(trace->full());
    trace->write(frame(0x123, false, {0xDE, 0xAD}), 1.0);
    EXPECT_TRUE(trace->full());
    EXPECT_EQ(lines(), std::vector<std::string>(3, line));
}

TEST_F(TraceFile, AFileThatCannotBeMadeIsNamedInTheError) {
    // Nothing has been created at path in this test, so the file's parent folders do not exist.
    const auto missing = path / "no-such-directory" / "trace.log";
    try {
        (void)FrameTrace::create(missing);
        ADD_FAILURE() << "created";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace halvex::can
