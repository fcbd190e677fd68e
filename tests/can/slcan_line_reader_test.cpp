/*
 * Feeds SLCAN text to the line reader in pieces of different sizes and compares the replies that
 * come out. One table of wire text and expected replies serves three tests: each case whole and
 * bytewise, each case cut at every inner point, and the cases joined into one stream. The reader
 * keeps an unfinished line between feeds, so the result must not depend on where the cuts fall.
 * Further tests check the counters across a line of several million characters and the parsing of
 * a single line.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "can/codec/slcan_line_reader.hpp"
#include "can/frame_collector.hpp"

namespace halvex::can::slcan {
namespace {

using testing::extended_frame;

// Holds its own CR, so a case can place it directly behind other text. parse_frame_line gets the
// same text without the CR.
const std::string REQUEST = "T18EA80B0301FF01\r";
const CanFrame REQUEST_FRAME = extended_frame(0x18EA80B0, {0x01, 0xFF, 0x01});
const CanFrame EIGHT_BYTES = extended_frame(0x1CEBFFB0, {1, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});

Reply frame_reply(CanFrame frame) { return Reply{ReplyKind::FRAME, frame}; }
// Replies that are not frames hold an empty frame. expect_replies compares that frame too, so the
// reader has to hand out an equal one.
const Reply ACK{ReplyKind::ACK, {}};
const Reply TX_ACK{ReplyKind::TRANSMIT_ACK, {}};
const Reply ERROR_REPLY{ReplyKind::ERROR_REPLY, {}};

constexpr auto standard = testing::standard_frame;
constexpr auto remote = testing::remote_frame;

// Concatenated by appending: GCC 12 takes the moves of a chain of + on
// temporaries for out-of-bounds copies (-Warray-bounds).
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string line;
    for (const auto part : parts) {
        line += part;
    }
    return line;
}

// Puts the replies into one string, so that a wrong count, kind or order shows up readably in a
// failure. Numbers are decimal: standard ID 0x123 with AA BB reads "frame(291s/2:170,187,) ".
std::string describe(const std::vector<Reply>& replies) {
    std::string text;
    for (const auto& reply : replies) {
        switch (reply.kind) {
            case ReplyKind::FRAME:
                text += "frame(" + std::to_string(reply.frame.id) + (reply.frame.extended ? "x" : "s") +
                        (reply.frame.remote ? "r" : "") + "/" + std::to_string(reply.frame.dlc) + ":";
                for (std::uint8_t i = 0; i < reply.frame.dlc; ++i) {
                    text += std::to_string(reply.frame.data[i]) + ",";
                }
                text += ") ";
                break;
            case ReplyKind::ACK:
                text += "ack ";
                break;
            case ReplyKind::TRANSMIT_ACK:
                text += "z ";
                break;
            case ReplyKind::ERROR_REPLY:
                text += "BEL ";
                break;
        }
    }
    return text;
}

// One reader lives through all the chunks, so a line cut at a chunk border has to be resumed from
// what the reader kept. The chunk size must be above zero, or the loop would not advance.
std::vector<Reply> read_in_chunks(const std::string& wire, std::size_t chunk) {
    LineReader reader;
    std::vector<Reply> replies;
    for (std::size_t at = 0; at < wire.size(); at += chunk) {
        // substr shortens the last piece to what is left: the 17 bytes of REQUEST in chunks of 7
        // go in as 7, 7 and 3.
        reader.feed(std::string_view(wire).substr(at, chunk), replies);
    }
    return replies;
}

struct ReadCase {
    const char* what;
    std::string wire;
    std::vector<Reply> expected;
};

// Malformed text must give no reply and still leave the next frame readable, even with no line end
// between them: T18EA80B03 followed by REQUEST yields just the request. A timestamp is exactly
// four hex digits after the data, so ABCD is accepted and ABC spoils the line. BEL is a reply at
// once and does not end the line around it. The static is filled on the first call, after the
// constants it copies.
const std::vector<ReadCase>& read_cases() {
    static const std::vector<ReadCase> cases = {
        {"extended frame", REQUEST, {frame_reply(REQUEST_FRAME)}},
        {"with timestamp", "T18EA80B0301FF01ABCD\r", {frame_reply(REQUEST_FRAME)}},
        {"lower-case hex", "T18ea80b0301ff01\r", {frame_reply(REQUEST_FRAME)}},
        {"eight bytes", "T1CEBFFB080123456789ABCDEF\r", {frame_reply(EIGHT_BYTES)}},
        {"standard", "t1232AABB\r", {frame_reply(standard(0x123, {0xAA, 0xBB}))}},
        {"standard with timestamp", "t1230ABCD\r", {frame_reply(standard(0x123, {}))}},
        {"extended remote", "R18EA80B03\r", {frame_reply(remote(extended_frame(0x18EA80B0, {}), 3))}},
        {"standard remote with timestamp", "r00181234\r", {frame_reply(remote(standard(1, {}), 8))}},
        {"acknowledgements", "\rz\rZ\r\x07", {ACK, TX_ACK, TX_ACK, ERROR_REPLY}},
        {"CR LF line ends", REQUEST + "\n" + REQUEST + "\n", {frame_reply(REQUEST_FRAME), frame_reply(REQUEST_FRAME)}},
        {"lone LF ends a line", "T18EA80B0301FF01\n", {frame_reply(REQUEST_FRAME)}},
        {"acks mixed with frames",
         "\r" + REQUEST + "z\r\x07T1CEBFFB080123456789ABCDEF0001\rZ\r",
         {ACK, frame_reply(REQUEST_FRAME), TX_ACK, ERROR_REPLY, frame_reply(EIGHT_BYTES), TX_ACK}},
        {"BEL inside a line keeps the line",
         "T18EA80B0\x07"
         "301FF01\r",
         {ERROR_REPLY, frame_reply(REQUEST_FRAME)}},
        {"malformed line between frames",
         REQUEST + "hello world\r" + REQUEST,
         {frame_reply(REQUEST_FRAME), frame_reply(REQUEST_FRAME)}},
        {"stray bytes before a frame", std::string("\0\xFF \x01", 4) + REQUEST, {frame_reply(REQUEST_FRAME)}},
        {"truncated frame", "T18EA\r" + REQUEST, {frame_reply(REQUEST_FRAME)}},
        {"line that lost its end", "T18EA80B03" + REQUEST, {frame_reply(REQUEST_FRAME)}},
        {"noise then a frame on one line", "x!#" + REQUEST, {frame_reply(REQUEST_FRAME)}},
        {"DLC 9", "T18EA80B0901FF01010101010101\r", {}},
        {"data shorter than DLC", "T18EA80B0401FF01\r", {}},
        {"timestamp of three digits", "T18EA80B0301FF01ABC\r", {}},
        {"non-hex data", "T18EA80B0301FG01\r", {}},
        {"non-hex ID", "T18EX80B0301FF01\r", {}},
        {"extended ID over 29 bits", "T2000000000\r", {}},
        {"standard ID over 11 bits", "t8000\r", {}},
        {"letter only", "T\r", {}},
        {"unknown reply", "V1013\r", {}},
        {"overlong line then frame", joined({std::string(100, 'A'), "\r", REQUEST}), {frame_reply(REQUEST_FRAME)}},
        {"overlong line running into a frame", joined({std::string(100, '5'), REQUEST}), {frame_reply(REQUEST_FRAME)}},
        {"overlong frame-like line", joined({"T", std::string(60, '1'), "\r", REQUEST}), {frame_reply(REQUEST_FRAME)}},
    };
    return cases;
}

void expect_replies(const std::vector<Reply>& got, const std::vector<Reply>& expected, const std::string& what) {
    // Stops this helper on a mismatch, so the loop below indexes both vectors only when their
    // lengths agree. The calling test carries on with its next case.
    ASSERT_EQ(describe(got), describe(expected)) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].frame, expected[i].frame) << what << " reply " << i;
    }
}

TEST(SlcanLineReader, ReadsEveryCaseWholeAndOneBytePerFeed) {
    for (const auto& c : read_cases()) {
        expect_replies(read_in_chunks(c.wire, c.wire.size()), c.expected, std::string(c.what) + " (whole)");
        expect_replies(read_in_chunks(c.wire, 1), c.expected, std::string(c.what) + " (bytewise)");
    }
}

TEST(SlcanLineReader, ReadsEveryCaseSplitAtAnyPoint) {
    for (const auto& c : read_cases()) {
        // Runs from 1 to one below the size, so neither half is empty. REQUEST gets 16 cuts, the
        // last of them between its final digit and the CR.
        for (std::size_t split = 1; split < c.wire.size(); ++split) {
            LineReader reader;
            std::vector<Reply> replies;
            reader.feed(std::string_view(c.wire).substr(0, split), replies);
            reader.feed(std::string_view(c.wire).substr(split), replies);
            expect_replies(replies, c.expected, std::string(c.what) + " split at " + std::to_string(split));
        }
    }
}

TEST(SlcanLineReader, ReadsAllCasesAsOneStream) {
    std::string wire;
    std::vector<Reply> expected;
    for (const auto& c : read_cases()) {
        // A CR first ends whatever a broken case left open; it reads as one ack.
        wire += "\r" + c.wire;
        expected.push_back(ACK);
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    }
    // Besides the whole stream and single bytes, 7 and 64 put the borders at places unrelated to
    // the line ends, often in the middle of a case.
    for (std::size_t chunk : {wire.size(), std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
        expect_replies(read_in_chunks(wire, chunk), expected, "chunks of " + std::to_string(chunk));
    }
}

TEST(SlcanLineReader, CountsWhatItSawAndStaysBoundedOnAnEndlessLine) {
    LineReader reader;
    std::vector<Reply> replies;
    // Gives one ack, two BELs, one transmit ack and one frame; "junk" then ends in a CR and is the
    // first dropped line.
    reader.feed("\r\x07\x07z\r" + REQUEST + "junk\r", replies);
    // 1 << 20 characters fed eight times make 8,388,608 sevens without a line end, far more than
    // the reader may hold.
    const std::string endless(1 << 20, '7');
    for (int i = 0; i < 8; ++i) {
        reader.feed(endless, replies);
    }
    // Follows the sevens with no CR between them, so the reader has to find the start of the frame
    // inside the overlong line.
    reader.feed(REQUEST, replies);

    const ReaderCounts& counts = reader.counts();
    EXPECT_EQ(counts.frames, 2U);
    EXPECT_EQ(counts.acks, 1U);
    EXPECT_EQ(counts.transmit_acks, 1U);
    EXPECT_EQ(counts.errors, 2U);
    // "junk" is one and the endless run the other: it counts as a single line although it came in
    // eight feeds.
    EXPECT_EQ(counts.dropped_lines, 2U);
    // The sevens less one full line of MAX_LINE_LENGTH; neither "junk" nor the closing request
    // adds to this number.
    EXPECT_EQ(counts.stray_bytes, (8U << 20U) - MAX_LINE_LENGTH);
    // One ack, two BELs, one transmit ack and two frames. Dropped text leaves no reply behind.
    ASSERT_EQ(replies.size(), 6U);
    EXPECT_EQ(replies.back().frame, REQUEST_FRAME);
}

TEST(SlcanLineReader, ParsesOnlyExactFrameLines) {
    EXPECT_EQ(parse_frame_line("T18EA80B0301FF01"), REQUEST_FRAME);
    EXPECT_FALSE(parse_frame_line(""));
    EXPECT_FALSE(parse_frame_line("z"));
    // One digit behind the data is neither a bare frame nor a frame with a four-digit timestamp,
    // so the whole line is refused.
    EXPECT_FALSE(parse_frame_line("T18EA80B0301FF01A"));
}

}  // namespace
}  // namespace halvex::can::slcan
