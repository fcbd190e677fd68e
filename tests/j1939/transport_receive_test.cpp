// Reassembly of multi-packet messages sent to us, and what ends a transfer early.
#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "j1939/ecu_fixture.hpp"
#include "j1939/tp_script.hpp"

namespace halvex::j1939::testing {
namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t SETTINGS_PGN = 0x1FF01;
constexpr std::uint32_t PROPRIETARY_A = 0xEF00;
// Priority 7, connection management (0xEC), to 128 from 176: the identifier of each CTS,
// acknowledgement and Abort these tests expect.
constexpr std::uint32_t HOST_TO_PEER_CM_ID = 0x1CEC80B0;

// The test plays the sending peer and the Ecu receives. Replies are read one by one in the order
// they were sent, so a reply left unread would turn up in the next check.
class TransportReceiveTest : public EcuTest {
protected:
    void SetUp() override {
        EcuTest::SetUp();
        claim_address();
    }
    void from_peer(std::uint32_t pgn, std::uint8_t destination, const Bytes& bytes, std::uint8_t source = PEER_ADDRESS,
                   double timestamp = 0.0) {
        inject(pgn, source, destination, bytes, 7, timestamp);
    }
    // Cuts the packet for this sequence number out of the whole message: number 2 carries bytes 7
    // to 13.
    void peer_packet(const Bytes& data, std::uint8_t sequence, std::uint8_t destination = HOST_ADDRESS) {
        from_peer(PGN_TP_DT, destination, packet(data, sequence));
    }
    void expect_to_peer(const Bytes& bytes) {
        const SentFrame sent = expect_sent();
        EXPECT_EQ(sent.frame.id, HOST_TO_PEER_CM_ID);
        EXPECT_EQ(sent.bytes(), bytes);
    }
    // Marks the end of what the Ecu sends in answer to the frames before it.
    void expect_nothing_more_sent() {
        ca->send_request(130817, PEER_ADDRESS);
        // Any frame still waiting from earlier would be read first and fail this comparison.
        EXPECT_EQ(expect_sent().frame.id, 0x18EA80B0U);
    }
};

TEST_F(TransportReceiveTest, BamIsReassembledUpToTheAnnouncedSize) {
    // 9 bytes need 2 packets, 20 need 3, and 1785 need 255, the most that the one-byte packet
    // count can express.
    for (const std::size_t size : {9, 20, 1785}) {
        SCOPED_TRACE(size);
        const Bytes data = counting(size);
        const auto packets = static_cast<std::uint8_t>((size + 6) / 7);
        from_peer(PGN_TP_CM, GLOBAL_ADDRESS, bam(static_cast<std::uint16_t>(size), packets, SETTINGS_PGN));
        // Stops before the last packet. With packets at 255, a one-byte counter compared with <=
        // would wrap to 0 and loop for ever.
        for (std::uint8_t sequence = 1; sequence < packets; ++sequence) {
            peer_packet(data, sequence, GLOBAL_ADDRESS);
        }
        // The last packet alone carries a timestamp, which shows that the message takes its time
        // from the frame that completes it.
        from_peer(PGN_TP_DT, GLOBAL_ADDRESS, packet(data, packets), PEER_ADDRESS, 42.25);
    }
    ASSERT_TRUE(inbox.wait_for(3));
    const auto messages = inbox.messages();
    for (const Message& m : messages) {
        EXPECT_EQ(m.pgn, SETTINGS_PGN);
        EXPECT_EQ(m.source, PEER_ADDRESS);
        EXPECT_EQ(m.destination, GLOBAL_ADDRESS);
        EXPECT_DOUBLE_EQ(m.timestamp, 42.25);
        // Compares the contents against whatever length arrived. The lengths themselves are
        // checked below, since padding counted as data would change them.
        EXPECT_EQ(m.data, counting(m.data.size()));
    }
    EXPECT_EQ(messages[0].data.size(), 9U);
    EXPECT_EQ(messages[2].data.size(), 1785U);
    // A broadcast gets neither a CTS nor an acknowledgement.
    expect_nothing_more_sent();
}

TEST_F(TransportReceiveTest, RtsIsAnsweredWithCtsHonouringTheSendersLimitThenAcknowledged) {
    struct Case {
        std::uint8_t max_per_cts;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> windows;  // (count, next) of each CTS
    };
    // The message has 3 packets. A limit of 2 gives a CTS for 2 packets from number 1 and then one
    // for the single packet left, number 3. With 0xFF one CTS covers all three.
    const Case cases[] = {
        {0xFF, {{3, 1}}},
        {1, {{1, 1}, {1, 2}, {1, 3}}},
        {2, {{2, 1}, {1, 3}}},
    };
    const Bytes data = counting(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.max_per_cts));
        from_peer(PGN_TP_CM, HOST_ADDRESS, rts(20, 3, c.max_per_cts, PROPRIETARY_A));
        for (const auto& [count, next] : c.windows) {
            // Each CTS is awaited before its packets are sent, as a real sender would do, so a
            // window opened too early or too late fails here.
            expect_to_peer(cts(count, next, PROPRIETARY_A));
            for (std::uint8_t sequence = next; sequence < next + count; ++sequence) {
                peer_packet(data, sequence);
            }
        }
        // Sent once, after the last window, in place of a further CTS.
        expect_to_peer(end_of_message_ack(20, 3, PROPRIETARY_A));
    }
    ASSERT_TRUE(inbox.wait_for(3));
    for (const Message& m : inbox.messages()) {
        EXPECT_EQ(m.pgn, PROPRIETARY_A);
        EXPECT_EQ(m.destination, HOST_ADDRESS);
        EXPECT_EQ(m.data, data);
    }
}

Bytes cut(Bytes frame, std::size_t size) {
    // Drops bytes from the end. The size includes the sequence byte, so a cut to 7 leaves 6 bytes
    // of payload.
    frame.resize(size);
    return frame;
}

// Changes the payload and leaves the sequence number in the first byte alone. The frame must not
// be empty.
Bytes altered(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

// The same packets, after RTS/CTS and after a BAM announcement of 20 bytes in
// 3 packets. A packet short of its part of the announced size, or out of
// sequence, ends the transfer (RTS/CTS with an Abort); only the exact repeat
// of the BAM packet just received is passed over.
TEST_F(TransportReceiveTest, DamagedPacketsEndTheTransferAndOnlyABamRepeatIsPassedOver) {
    const Bytes data = counting(20);
    const Bytes p1 = packet(data, 1);
    const Bytes p2 = packet(data, 2);
    // Number 3 carries the last 6 of the 20 bytes and one byte of padding. Cut to 7 it is still
    // complete; cut to 6 it lacks a byte of the message.
    const Bytes p3 = packet(data, 3);
    struct Case {
        const char* what;
        std::vector<Bytes> packets;
        std::optional<std::uint8_t> abort_reason;  // none: acknowledged and delivered
        bool broadcast_delivered;
    };
    // The abort reason follows the kind of damage: 7 for a number out of order, 8 for one already
    // received, 255 for a packet too short. For number 0 the offset in packet wraps far beyond the
    // payload, so that frame holds nothing but 0xFF after its sequence byte.
    const Case cases[] = {
        {"all packets in order", {p1, p2, p3}, std::nullopt, true},
        {"the last packet only as long as the size", {p1, p2, cut(p3, 7)}, std::nullopt, true},
        {"a packet skipped", {p2, p3}, 7, false},
        {"sequence number 0", {packet(data, 0), p1, p2, p3}, 7, false},
        {"a packet repeated exactly", {p1, p1, p2, p3}, 8, true},
        {"the last packet repeated exactly", {p1, p2, p2, p3}, 8, true},
        {"a packet repeated with other bytes", {p1, altered(p1), p2, p3}, 8, false},
        {"an earlier packet repeated", {p1, p2, p1, p3}, 8, false},
        {"a middle packet of 5 bytes", {p1, cut(p2, 5), p3}, 255, false},
        {"the last packet short of the size", {p1, p2, cut(p3, 6)}, 255, false},
        {"a packet without bytes", {p1, Bytes{}, p2, p3}, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The inbox is kept from row to row, so each row counts from where the one before ended.
        const std::size_t before = inbox.messages().size();
        from_peer(PGN_TP_CM, HOST_ADDRESS, rts(20, 3, 0xFF, PROPRIETARY_A));
        expect_to_peer(cts(3, 1, PROPRIETARY_A));
        for (const Bytes& p : c.packets) {
            from_peer(PGN_TP_DT, HOST_ADDRESS, p);
        }
        // Whatever the damage, there is one reply. Packets that follow an Abort must not bring a
        // second one, which the check further down would catch.
        expect_to_peer(c.abort_reason ? abort_frame(*c.abort_reason, PROPRIETARY_A)
                                      : end_of_message_ack(20, 3, PROPRIETARY_A));
        // The same packets again as a broadcast, where no reply tells of failure and the inbox
        // alone shows the outcome.
        from_peer(PGN_TP_CM, GLOBAL_ADDRESS, bam(20, 3, SETTINGS_PGN));
        for (const Bytes& p : c.packets) {
            from_peer(PGN_TP_DT, GLOBAL_ADDRESS, p);
        }
        // Exact repeats differ between the two: the directed transfer is aborted and adds nothing,
        // while the broadcast is completed and adds one.
        const std::size_t expected = before + (c.abort_reason ? 0U : 1U) + (c.broadcast_delivered ? 1U : 0U);
        // Returns at once when nothing new is expected, so the exact count is taken after the
        // marker request below.
        ASSERT_TRUE(inbox.wait_for(expected));
        expect_nothing_more_sent();
        const auto messages = inbox.messages();
        EXPECT_EQ(messages.size(), expected);
        for (std::size_t i = before; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].data, data);
        }
    }
}

// The session ends even when the bus refuses its Abort: packets that follow
// must not complete a transfer that was refused.
TEST_F(TransportReceiveTest, ATransferEndsEvenWhenItsAbortCannotBeSent) {
    const Bytes data = counting(20);
    from_peer(PGN_TP_CM, HOST_ADDRESS, rts(20, 3, 0xFF, PROPRIETARY_A));
    expect_to_peer(cts(3, 1, PROPRIETARY_A));
    bus->fail_sends(true);
    // Number 2 arrives where 1 is due, which calls for an Abort that the bus then refuses.
    peer_packet(data, 2);
    bus->fail_sends(false);
    // Sending works again and the packets now come complete and in order. A session left open
    // would deliver them and send an acknowledgement, and both are checked for.
    for (std::uint8_t sequence = 1; sequence <= 3; ++sequence) {
        peer_packet(data, sequence);
    }
    expect_nothing_more_sent();
    EXPECT_TRUE(inbox.messages().empty());
}

TEST_F(TransportReceiveTest, ContradictoryAnnouncementsAreRefused) {
    struct Case {
        const char* what;
        std::uint16_t size;
        std::uint8_t packets;
        std::uint8_t reason;
    };
    // 20 bytes need exactly 3 packets, so 4 and 2 are both wrong. 1786 bytes would need 256, which
    // the count cannot hold, hence 255 here and a reason of its own.
    const Case cases[] = {
        {"more packets than the size needs", 20, 4, 2},
        {"fewer packets than the size needs", 20, 2, 2},
        {"a size that fits one frame", 8, 2, 2},
        {"no bytes at all", 0, 0, 2},
        {"over 1785 bytes", 1786, 255, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        from_peer(PGN_TP_CM, HOST_ADDRESS, rts(c.size, c.packets, 0xFF, PROPRIETARY_A));
        expect_to_peer(abort_frame(c.reason, PROPRIETARY_A));
        // The same contradiction in a broadcast is dropped without a reply.
        from_peer(PGN_TP_CM, GLOBAL_ADDRESS, bam(c.size, c.packets, SETTINGS_PGN));
        // The counter is wider than a byte because the last row goes up to 255, where a one-byte
        // counter would wrap and not end.
        for (unsigned sequence = 1; sequence <= c.packets; ++sequence) {
            peer_packet(counting(c.size), static_cast<std::uint8_t>(sequence), GLOBAL_ADDRESS);
            peer_packet(counting(c.size), static_cast<std::uint8_t>(sequence));
        }
    }
    expect_nothing_more_sent();
    EXPECT_TRUE(inbox.messages().empty());
}

TEST_F(TransportReceiveTest, SilentSendersTimeOut) {
    const Bytes data = counting(20);
    struct Case {
        const char* what;
        std::size_t packets_sent;
        milliseconds wait;
    };
    // The wait depends on how far the transfer has come: longer while the first packet after a CTS
    // is due, shorter between packets.
    const Case cases[] = {
        {"no packet after our CTS (T2)", 0, milliseconds(1250)},
        {"no packet after the first (T1)", 1, milliseconds(750)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        from_peer(PGN_TP_CM, HOST_ADDRESS, rts(20, 3, 0xFF, PROPRIETARY_A));
        expect_to_peer(cts(3, 1, PROPRIETARY_A));
        for (std::size_t i = 1; i <= c.packets_sent; ++i) {
            peer_packet(data, static_cast<std::uint8_t>(i));
        }
        // Manual time is moved by the whole wait in one step, so the test takes no real time for
        // it.
        advance(c.wait);
        expect_to_peer(abort_frame(3, PROPRIETARY_A));
    }
    // A broadcast times out after T1 without a word. A directed transfer
    // silent for as long shows, by its Abort, that the expiry has run.
    from_peer(PGN_TP_CM, GLOBAL_ADDRESS, bam(20, 3, SETTINGS_PGN));
    peer_packet(data, 1, GLOBAL_ADDRESS);
    from_peer(PGN_TP_CM, HOST_ADDRESS, rts(20, 3, 0xFF, PROPRIETARY_A));
    expect_to_peer(cts(3, 1, PROPRIETARY_A));
    // With one packet received, this transfer waits as long as the broadcast does, so a single
    // step of 750 ms ends both.
    peer_packet(data, 1);
    advance(milliseconds(750));
    expect_to_peer(abort_frame(3, PROPRIETARY_A));
    // These two would complete the broadcast if its session were still open.
    peer_packet(data, 2, GLOBAL_ADDRESS);
    peer_packet(data, 3, GLOBAL_ADDRESS);
    expect_nothing_more_sent();
    EXPECT_TRUE(inbox.messages().empty());
}

TEST_F(TransportReceiveTest, InterleavedSessionsFromDifferentSourcesStayApart) {
    const Bytes from_peer_data = counting(20);
    Bytes from_other_data = counting(20);
    // Bytes 100 to 119 instead of 0 to 19, so a packet filed under the wrong source would show in
    // the data.
    for (auto& b : from_other_data) {
        b = static_cast<std::uint8_t>(b + 100);
    }
    // 16 bytes also need 3 packets, which lets all three transfers advance in the same loop.
    const Bytes directed_data = counting(16);
    from_peer(PGN_TP_CM, GLOBAL_ADDRESS, bam(20, 3, SETTINGS_PGN));
    from_peer(PGN_TP_CM, GLOBAL_ADDRESS, bam(20, 3, SETTINGS_PGN), OTHER_PEER_ADDRESS);
    from_peer(PGN_TP_CM, HOST_ADDRESS, rts(16, 3, 0xFF, PROPRIETARY_A));  // same source as the first BAM
    expect_to_peer(cts(3, 1, PROPRIETARY_A));
    // In the last round the other peer's broadcast completes first, then the directed transfer,
    // then the peer's broadcast. The messages are checked in that order.
    for (std::uint8_t sequence = 1; sequence <= 3; ++sequence) {
        from_peer(PGN_TP_DT, GLOBAL_ADDRESS, packet(from_other_data, sequence), OTHER_PEER_ADDRESS);
        peer_packet(directed_data, sequence);
        peer_packet(from_peer_data, sequence, GLOBAL_ADDRESS);
    }
    ASSERT_TRUE(inbox.wait_for(3));
    const auto messages = inbox.messages();
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_EQ(messages[0].source, OTHER_PEER_ADDRESS);
    EXPECT_EQ(messages[0].data, from_other_data);
    EXPECT_EQ(messages[1].destination, HOST_ADDRESS);
    EXPECT_EQ(messages[1].data, directed_data);
    EXPECT_EQ(messages[2].source, PEER_ADDRESS);
    EXPECT_EQ(messages[2].data, from_peer_data);
}

TEST_F(TransportReceiveTest, TransfersNotMeantForUsOrAbortedBySenderAreNotDelivered) {
    const Bytes data = counting(20);
    // This one must stay unanswered. A CTS for it would be an extra frame, found by the marker
    // request at the end.
    from_peer(PGN_TP_CM, OTHER_PEER_ADDRESS, rts(20, 3, 0xFF, PROPRIETARY_A));  // between two other nodes
    from_peer(PGN_TP_CM, HOST_ADDRESS, rts(20, 3, 0xFF, PROPRIETARY_A));
    expect_to_peer(cts(3, 1, PROPRIETARY_A));
    peer_packet(data, 1);
    // The sender gives up after one packet, and the Ecu must not answer that Abort with one of its
    // own.
    from_peer(PGN_TP_CM, HOST_ADDRESS, abort_frame(3, PROPRIETARY_A));
    // Both transfers are now sent in full from number 1, so a session still open for either would
    // be completed.
    for (std::uint8_t sequence = 1; sequence <= 3; ++sequence) {
        peer_packet(data, sequence, OTHER_PEER_ADDRESS);
        peer_packet(data, sequence);
    }
    expect_nothing_more_sent();
    EXPECT_TRUE(inbox.messages().empty());
}

TEST_F(TransportReceiveTest, ANewAnnouncementReplacesAnUnfinishedOne) {
    const Bytes first = counting(20);
    const Bytes second = counting(9);
    from_peer(PGN_TP_CM, GLOBAL_ADDRESS, bam(20, 3, SETTINGS_PGN));
    peer_packet(first, 1, GLOBAL_ADDRESS);
    // Same source, same group, but 9 bytes in 2 packets. Had the old session been kept, packet 1
    // would pass as an exact repeat, packet 2 as its second of three, and nothing would be
    // delivered.
    from_peer(PGN_TP_CM, GLOBAL_ADDRESS, bam(9, 2, SETTINGS_PGN));
    peer_packet(second, 1, GLOBAL_ADDRESS);
    peer_packet(second, 2, GLOBAL_ADDRESS);
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.messages().front().data, second);
}

}  // namespace
}  // namespace halvex::j1939::testing
