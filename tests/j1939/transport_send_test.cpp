// Our multi-packet transfers: BAM to all nodes and RTS/CTS to one node.
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/failure_hook.hpp"
#include "j1939/ecu_fixture.hpp"
#include "j1939/tp_script.hpp"

namespace halvex::j1939::testing {
namespace {

using std::chrono::milliseconds;

// Data page 1, PDU format 0xFF and group extension 0x01, so send_pgn(1, 0xFF, 0x01, ...) and
// send(0x1FF01, ...) name the same group.
constexpr std::uint32_t SETTINGS_PGN = 0x1FF01;
// PDU format 0xEF is below 0xF0, so the low byte of the identifier carries the destination and
// stays out of the group number: send_pgn(0, 0xEF, PEER_ADDRESS, ...) is announced as 0xEF00.
constexpr std::uint32_t PROPRIETARY_A = 0xEF00;
// Priority 7 shifted left by 26 bits gives 0x1C000000; then come format 0xEC, destination 0xFF and
// source 0xB0, which is 176. The TP.DT identifiers have format 0xEB instead.
constexpr std::uint32_t BAM_CM_ID = 0x1CECFFB0;  // priority 7, TP.CM, to all, from 176
constexpr std::uint32_t BAM_DT_ID = 0x1CEBFFB0;
constexpr std::uint32_t PEER_CM_ID = 0x1CEC80B0;  // priority 7, TP.CM, to 128, from 176
constexpr std::uint32_t PEER_DT_ID = 0x1CEB80B0;

class TransportSendTest : public EcuTest {
protected:
    using EcuTest::EcuTest;
    void SetUp() override {
        EcuTest::SetUp();
        claim_address();
    }
    static void expect_frame(const SentFrame& sent, std::uint32_t id, const Bytes& bytes) {
        EXPECT_EQ(sent.frame.id, id);
        EXPECT_EQ(sent.bytes(), bytes);
    }
    void expect_frame(std::uint32_t id, const Bytes& bytes) { expect_frame(expect_sent(), id, bytes); }
    // The next BAM packet, which the timer sends once 50 ms have passed.
    void expect_paced_frame(std::uint32_t id, const Bytes& bytes) {
        expect_frame(advance_until_sent(milliseconds(50)), id, bytes);
    }
    void peer_says(const Bytes& bytes) { inject(PGN_TP_CM, PEER_ADDRESS, HOST_ADDRESS, bytes); }
};

TEST_F(TransportSendTest, BamAnnouncesThenSendsPaddedPacketsEvery50Ms) {
    // 20 bytes at 7 per packet make 3 packets of 7, 7 and 6 bytes, so the last one has one byte to
    // pad.
    const Bytes data = counting(20);
    ca->send_pgn(1, 0xFF, 0x01, 6, data);
    expect_frame(BAM_CM_ID, bam(20, 3, SETTINGS_PGN));
    EXPECT_TRUE(bus->take_sent().empty()) << "packets follow on the timer, not in the call";
    for (std::uint8_t sequence = 1; sequence <= 3; ++sequence) {
        expect_paced_frame(BAM_DT_ID, packet(data, sequence));
    }
}

TEST_F(TransportSendTest, PayloadsToOneNodeGoByRtsCtsHonouringThePacketsPerCts) {
    const Bytes data = counting(20);
    // The block sizes cover one packet at a time, a last block shorter than granted (2, then 1),
    // an exact fit and a grant far above the 3 packets there are.
    for (const std::uint8_t per_cts : {1, 2, 3, 255}) {
        SCOPED_TRACE(static_cast<int>(per_cts));
        ca->send_pgn(0, 0xEF, PEER_ADDRESS, 6, data);
        expect_frame(PEER_CM_ID, rts(20, 3, 0xFF, PROPRIETARY_A));
        // next is unsigned rather than std::uint8_t so that 1 + 255 becomes 256 and ends the loop;
        // in 8 bits it would wrap to 0. With per_cts 2 it takes the values 1 and 3.
        for (unsigned next = 1; next <= 3; next += per_cts) {
            peer_says(cts(per_cts, static_cast<std::uint8_t>(next), PROPRIETARY_A));
            for (unsigned sequence = next; sequence < next + per_cts && sequence <= 3; ++sequence) {
                expect_frame(PEER_DT_ID, packet(data, static_cast<std::uint8_t>(sequence)));
            }
        }
        // The acknowledgement closes the connection; without it the next round's RTS would be held
        // back behind this transfer.
        peer_says(end_of_message_ack(20, 3, PROPRIETARY_A));
    }
    EXPECT_TRUE(bus->take_sent().empty());
}

TEST_F(TransportSendTest, APdu2GroupSentToOneNodeTravelsByRtsCts) {
    // The group number 0x1FF01 has no room for a destination, so send takes it as a separate
    // argument, and a specific address selects RTS/CTS instead of BAM.
    ca->send(0x1FF01, PEER_ADDRESS, 6, counting(9));
    expect_frame(PEER_CM_ID, rts(9, 2, 0xFF, SETTINGS_PGN));
}

TEST_F(TransportSendTest, ATransferToTheSameNodeWaitsForTheOneInProgress) {
    ca->send_pgn(0, 0xEF, PEER_ADDRESS, 6, counting(9));
    ca->send_pgn(0, 0xEF, PEER_ADDRESS, 6, counting(16));
    expect_frame(PEER_CM_ID, rts(9, 2, 0xFF, PROPRIETARY_A));
    peer_says(cts(2, 1, PROPRIETARY_A));
    (void)expect_sent();
    (void)expect_sent();
    // Both packets are out, yet the second RTS must not appear: the transfer counts as in progress
    // until the peer acknowledges it.
    EXPECT_TRUE(bus->take_sent().empty());
    peer_says(end_of_message_ack(9, 2, PROPRIETARY_A));
    expect_frame(PEER_CM_ID, rts(16, 3, 0xFF, PROPRIETARY_A));
}

TEST_F(TransportSendTest, BroadcastsFromOneSourceFollowEachOther) {
    const Bytes first = counting(9);
    const Bytes second = counting(15);
    ca->send_pgn(1, 0xFF, 0x01, 6, first);
    ca->send_pgn(1, 0xFF, 0x02, 6, second);
    expect_frame(BAM_CM_ID, bam(9, 2, SETTINGS_PGN));
    for (std::uint8_t sequence = 1; sequence <= 2; ++sequence) {
        expect_paced_frame(BAM_DT_ID, packet(first, sequence));
    }
    // The second announcement has to wait for the last packet of the first broadcast, because
    // TP.DT packets carry no group number and receivers could not tell two broadcasts from one
    // source apart.
    expect_frame(BAM_CM_ID, bam(15, 3, 0x1FF02));
    expect_paced_frame(BAM_DT_ID, packet(second, 1));
}

TEST_F(TransportSendTest, AnAbortFromTheReceiverEndsTheTransfer) {
    ca->send_pgn(0, 0xEF, PEER_ADDRESS, 6, counting(20));
    (void)expect_sent();
    peer_says(abort_frame(1, 0xEE00));  // another group: not this transfer
    peer_says(abort_frame(1, PROPRIETARY_A));
    peer_says(cts(3, 1, PROPRIETARY_A));  // too late: nothing to send
    advance(milliseconds(5000));
    // The request serves as a marker: a packet or a time-out abort sent before it would be taken
    // here in its place.
    ca->send_request(130817, PEER_ADDRESS);
    EXPECT_EQ(expect_sent().frame.id, 0x18EA80B0U) << "no packets and no time-out abort after the abort";
}

TEST_F(TransportSendTest, SilentReceiversAreAbortedForTimeout) {
    struct Case {
        const char* what;
        std::vector<Bytes> peer_frames;
        milliseconds wait;
        std::size_t packets_before;
    };
    // A CTS granting 0 packets asks us to keep the connection open and wait, which T4 limits to
    // 1050 ms; the other waits fall under T3 with 1250 ms.
    const Case cases[] = {
        {"no CTS after the RTS (T3)", {}, milliseconds(1250), 0},
        {"no CTS after a block (T3)", {cts(1, 1, PROPRIETARY_A)}, milliseconds(1250), 1},
        {"no EndOfMsgAck after the last packet (T3)", {cts(3, 1, PROPRIETARY_A)}, milliseconds(1250), 3},
        {"held by CTS 0 and never released (T4)", {cts(0, 1, PROPRIETARY_A)}, milliseconds(1050), 0},
    };
    // Each case ends with our abort, which frees the connection to the peer, so the next case can
    // open a new one. The packets are taken before the clock moves, which leaves the abort as the
    // next frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ca->send_pgn(0, 0xEF, PEER_ADDRESS, 6, counting(20));
        (void)expect_sent();
        for (const Bytes& frame : c.peer_frames) {
            peer_says(frame);
        }
        for (std::size_t i = 0; i < c.packets_before; ++i) {
            EXPECT_EQ(expect_sent().frame.id, PEER_DT_ID);
        }
        advance(c.wait);
        expect_frame(PEER_CM_ID, abort_frame(3, PROPRIETARY_A));
    }
}

TEST_F(TransportSendTest, ABusFailureOnTheTimerThreadEndsTheTransferAndReachesTheHookOnce) {
    std::atomic<int> reports{0};
    std::atomic<bool> was_can_error{false};
    set_failure_handler([&](std::exception_ptr failure, std::string_view) {
        try {
            std::rethrow_exception(failure);
        } catch (const CanError&) {
            was_can_error = true;
        } catch (...) {
        }
        // Counted last, so that once the test sees 1 the exception type has already been recorded.
        ++reports;
    });
    ca->send_pgn(1, 0xFF, 0x01, 6, counting(20));
    (void)expect_sent();
    ca->send_pgn(0, 0xEF, PEER_ADDRESS, 6, counting(20));
    (void)expect_sent();
    bus->fail_sends(true);
    advance(milliseconds(50));    // the next BAM packet fails
    // The RTS went out before the 50 ms step above, so this one takes its wait to 1300 ms, past
    // T3.
    advance(milliseconds(1250));  // and so does the RTS time-out's abort
    EXPECT_TRUE(eventually([&] { return reports == 1; }));
    advance(milliseconds(2000));
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(was_can_error);
    // The handler refers to locals of this test, so it must be removed before they go out of
    // scope.
    set_failure_handler({});
}

// A node leaving the bus ends its connections in both directions with an
// Abort, so that no peer waits out its time-out, and starts nothing new.
TEST_F(TransportSendTest, LeavingTheBusAbortsConnectionsAndDropsTransfersNotYetAnnounced) {
    const Bytes data = counting(20);
    ca->send_pgn(0, 0xEF, PEER_ADDRESS, 6, data);
    ca->send_pgn(0, 0xEF, PEER_ADDRESS, 6, counting(16));  // waits behind the first
    expect_frame(PEER_CM_ID, rts(20, 3, 0xFF, PROPRIETARY_A));
    // Granting a single packet leaves the outgoing connection open with 2 of 3 packets unsent, and
    // the RTS from the other peer opens an incoming one, so both directions are live when the node
    // leaves.
    peer_says(cts(1, 1, PROPRIETARY_A));
    expect_frame(PEER_DT_ID, packet(data, 1));
    inject(PGN_TP_CM, OTHER_PEER_ADDRESS, HOST_ADDRESS, rts(9, 2, 0xFF, PROPRIETARY_A));
    EXPECT_EQ(expect_sent().frame.id, 0x1CEC81B0U) << "our CTS to the other peer";

    ca->finish_transfers(milliseconds(0));
    expect_frame(PEER_CM_ID, abort_frame(255, PROPRIETARY_A));
    expect_frame(0x1CEC81B0, abort_frame(255, PROPRIETARY_A));
    ca->stop();
    advance(milliseconds(5000));
    EXPECT_TRUE(bus->take_sent().empty()) << "no RTS for the waiting transfer, no time-out abort";
}

class RealTimeTransportSendTest : public TransportSendTest {
protected:
    RealTimeTransportSendTest() : TransportSendTest(true) {}
};

TEST_F(RealTimeTransportSendTest, BamPacketsLeaveAtLeast50MsApart) {
    ca->send_pgn(1, 0xFF, 0x01, 6, counting(32));
    std::vector<SentFrame> frames;
    for (int i = 0; i < 6; ++i) {  // the announcement and 5 packets
        frames.push_back(expect_sent());
    }
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // Index 0 is the announcement, so i is the packet's number and the gap before packet 1 is
        // checked too.
        EXPECT_GE(frames[i].sent_at - frames[i - 1].sent_at, milliseconds(50)) << "before packet " << i;
        EXPECT_EQ(frames[i].frame.dlc, 8);
        EXPECT_EQ(frames[i].id().priority, 7);
    }
}

// A broadcast has no one to ask for what it missed: one under way goes out to
// its last packet before the node leaves, and the next one is not begun.
TEST_F(RealTimeTransportSendTest, LeavingTheBusSendsTheBamUnderWayToItsEnd) {
    const Bytes data = counting(32);
    ca->send_pgn(1, 0xFF, 0x01, 6, data);
    ca->send_pgn(1, 0xFF, 0x02, 6, counting(9));
    expect_frame(BAM_CM_ID, bam(32, 5, SETTINGS_PGN));
    ca->finish_transfers(milliseconds(10000));
    const std::vector<SentFrame> sent = bus->take_sent();
    // The list is taken right after finish_transfers, so that call must last until packet 5 is
    // out: about 250 ms at 50 ms a packet, well inside the 10 s given.
    ASSERT_EQ(sent.size(), 5U) << "the packets, and no announcement of the next BAM";
    for (std::uint8_t sequence = 1; sequence <= 5; ++sequence) {
        expect_frame(sent[sequence - 1], BAM_DT_ID, packet(data, sequence));
    }
}

}  // namespace
}  // namespace halvex::j1939::testing
