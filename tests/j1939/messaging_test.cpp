// Single-frame messages and requests, out and in.
#include <array>

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/failure_hook.hpp"
#include "j1939/ecu_fixture.hpp"

namespace halvex::j1939::testing {
namespace {

// Tests on this fixture start with the address claimed and the claim frame already taken, so the
// next frame read is the test's own.
class MessagingTest : public EcuTest {
protected:
    void SetUp() override {
        EcuTest::SetUp();
        claim_address();
    }
};

TEST_F(MessagingTest, ShortMessagesGoOutInOneFrame) {
    struct Case {
        const char* what;
        std::uint8_t data_page, pdu_format, pdu_specific, priority;
        std::uint32_t id;
    };
    // The identifiers are written out in full: priority 3 and PDU format 0xEF to 128 from 176 give
    // 0x0CEF80B0. For the PDU2 row the specific byte 0x01 is part of the group, not an address.
    const Case cases[] = {
        {"PDU2 to all nodes", 1, 0xFF, 0x01, 6, 0x19FF01B0},
        {"PDU1 to one node", 0, 0xEF, PEER_ADDRESS, 3, 0x0CEF80B0},
        {"PDU1 to all nodes", 0, 0xEF, GLOBAL_ADDRESS, 7, 0x1CEFFFB0},
    };
    // Three bytes also show that a short frame keeps its length and is not padded to eight.
    const std::vector<std::uint8_t> data{0x73, 0xA6, 0x01};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ca->send_pgn(c.data_page, c.pdu_format, c.pdu_specific, c.priority, data);
        const SentFrame sent = expect_sent();
        EXPECT_EQ(sent.frame.id, c.id);
        EXPECT_TRUE(sent.frame.extended);
        EXPECT_EQ(sent.bytes(), data);
    }
}

TEST_F(MessagingTest, RequestCarriesThePgnLeastSignificantByteFirst) {
    // 130817 is 0x1FF01, so the bytes on the wire are 01 FF 01.
    ca->send_request(130817, PEER_ADDRESS);
    const SentFrame sent = expect_sent();
    EXPECT_EQ(sent.frame.id, 0x18EA80B0U);
    EXPECT_EQ(sent.bytes(), (std::vector<std::uint8_t>{0x01, 0xFF, 0x01}));
    // A PGN travels in three bytes. 0x1000000 needs a fourth and must be refused, not cut down to
    // 0.
    EXPECT_THROW(ca->send_request(0x1000000, PEER_ADDRESS), InvalidValueError);
}

// J1939-21: a Request to our address for a group we do not provide gets a
// negative acknowledgement (to all nodes, naming the requester and the group);
// a Request to all nodes, or for a group a subscriber answers, gets none.
TEST_F(MessagingTest, ARequestToUsForAGroupWeDoNotProvideIsRefused) {
    // 0xFEDA is the group that the third row requests as DA FE 00.
    ca->provide(0xFEDA);
    struct Case {
        const char* what;
        std::uint8_t destination;
        std::vector<std::uint8_t> requested;
        bool refused;
    };
    // The rows change one condition at a time: the destination, whether the group is provided, or
    // the length. Only the first two call for a refusal.
    const Case cases[] = {
        {"to us, a group we lack", HOST_ADDRESS, {0xCA, 0xFE, 0x00}, true},
        {"to us, a PDU1 group we lack", HOST_ADDRESS, {0x00, 0xEF, 0x00}, true},
        {"to us, a group we provide", HOST_ADDRESS, {0xDA, 0xFE, 0x00}, false},
        {"to all nodes, a group we lack", GLOBAL_ADDRESS, {0xCA, 0xFE, 0x00}, false},
        {"to another node", OTHER_PEER_ADDRESS, {0xCA, 0xFE, 0x00}, false},
        {"too short to name a group", HOST_ADDRESS, {0xCA, 0xFE}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inject(PGN_REQUEST, PEER_ADDRESS, c.destination, c.requested, 6);
        // Our own request, sent afterwards, marks the end of any answer.
        ca->send_request(130817, PEER_ADDRESS);
        // In a row without a refusal this must be our own request. An unwanted answer would come
        // ahead of it and fail the identifier check below.
        SentFrame first = expect_sent();
        if (c.refused) {
            EXPECT_EQ(first.frame.id, 0x18E8FFB0U);
            // The refusal fills eight bytes: control byte 1, three bytes of 0xFF, the requester's
            // address, then the three PGN bytes just as they were requested.
            std::vector<std::uint8_t> expected{0x01, 0xFF, 0xFF, 0xFF, PEER_ADDRESS};
            expected.insert(expected.end(), c.requested.begin(), c.requested.end());
            EXPECT_EQ(first.bytes(), expected);
            // The refusal has been taken, so the marker request is next in the queue.
            first = expect_sent();
        }
        EXPECT_EQ(first.frame.id, 0x18EA80B0U);
    }
}

// The frame for another node is placed before the last one for us. Were it delivered, it would
// take the third place, where the data must be 0x05.
TEST_F(MessagingTest, MessagesForUsOrForAllAreDelivered) {
    inject(0x1FF01, PEER_ADDRESS, GLOBAL_ADDRESS, {0x01, 0x02}, 6, 12.5);
    inject(0xEF00, PEER_ADDRESS, HOST_ADDRESS, {0x03}, 3, 13.0);
    inject(0xEF00, PEER_ADDRESS, OTHER_PEER_ADDRESS, {0x04}, 3);  // not ours
    inject(0xEF00, PEER_ADDRESS, GLOBAL_ADDRESS, {0x05}, 3, 14.0);
    ASSERT_TRUE(inbox.wait_for(3));
    const auto messages = inbox.messages();
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_EQ(messages[0].pgn, 0x1FF01U);
    EXPECT_EQ(messages[0].priority, 6);
    EXPECT_EQ(messages[0].source, PEER_ADDRESS);
    EXPECT_EQ(messages[0].destination, GLOBAL_ADDRESS);
    // The timestamp of the received frame must come through with the message, not the time of
    // delivery.
    EXPECT_DOUBLE_EQ(messages[0].timestamp, 12.5);
    EXPECT_EQ(messages[0].data, (std::vector<std::uint8_t>{0x01, 0x02}));
    EXPECT_EQ(messages[1].pgn, 0xEF00U);  // PDU specific cleared, the destination apart
    EXPECT_EQ(messages[1].destination, HOST_ADDRESS);
    EXPECT_EQ(messages[1].data, std::vector<std::uint8_t>{0x03});
    EXPECT_EQ(messages[2].data, std::vector<std::uint8_t>{0x05});
}

// The echoed frame carries our own address as its source, and that is what tells it from the
// peer's frame with the same PGN.
TEST_F(MessagingTest, OurOwnFramesEchoedBackAreNotDelivered) {
    ca->send_pgn(1, 0xFF, 0x01, 6, std::vector<std::uint8_t>{0x11});
    bus->inject(expect_sent().frame);
    // The peer's frame comes second, so finding 0x22 at the front shows that the echo was dropped
    // and is not merely late.
    inject(0x1FF01, PEER_ADDRESS, GLOBAL_ADDRESS, {0x22});
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.messages().front().data, std::vector<std::uint8_t>{0x22});
    EXPECT_EQ(inbox.messages().size(), 1U);
}

// Both frames carry an identifier that would be delivered in an extended data frame, so the flags
// alone must rule them out. The good frame sent last gives the wait something to end on.
TEST_F(MessagingTest, StandardAndRemoteFramesAreIgnored) {
    can::CanFrame standard = make_frame(0x1FF01, 6, PEER_ADDRESS, GLOBAL_ADDRESS, {0x01});
    standard.extended = false;
    can::CanFrame remote = make_frame(0x1FF01, 6, PEER_ADDRESS, GLOBAL_ADDRESS, {});
    remote.remote = true;
    bus->inject(standard);
    bus->inject(remote);
    inject(0x1FF01, PEER_ADDRESS, GLOBAL_ADDRESS, {0x02});
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.messages().size(), 1U);
}

// Each call breaks one limit and keeps the others: the data page is 0 or 1, the priority fits
// three bits, and a message has at most 1785 bytes, which is 255 packets of 7.
TEST_F(MessagingTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    const std::vector<std::uint8_t> data{1};
    EXPECT_THROW(ca->send_pgn(2, 0xFF, 0x01, 6, data), InvalidValueError);
    EXPECT_THROW(ca->send_pgn(0, 0xFF, 0x01, 8, data), InvalidValueError);
    EXPECT_THROW(ca->send_pgn(0, 0xFF, 0x01, 6, std::vector<std::uint8_t>(1786)), InvalidValueError);
    // claim_address has taken the claim frame, so anything found here would come from the refused
    // calls.
    EXPECT_TRUE(bus->take_sent().empty());
}

// Covers three ways out: a single frame, a message of 32 bytes that needs the transport protocol,
// and a request. In each the CanError thrown by BusScript::record must come back to the caller.
TEST_F(MessagingTest, ABusFailureAtSendTimeReachesTheCaller) {
    bus->fail_sends(true);
    EXPECT_THROW(ca->send_pgn(1, 0xFF, 0x01, 6, std::vector<std::uint8_t>{1}), CanError);
    EXPECT_THROW(ca->send_pgn(1, 0xFF, 0x01, 6, std::vector<std::uint8_t>(32)), CanError);
    EXPECT_THROW(ca->send_request(130817, PEER_ADDRESS), CanError);
}

// The throwing subscriber is registered between the fixture's inbox and the second one, so a
// delivery that stopped at the exception would leave the second without its message.
TEST_F(MessagingTest, ASubscriberThatThrowsGoesToTheFailureHookAndOthersStillReceive) {
    int reported = 0;
    set_failure_handler([&](std::exception_ptr, std::string_view) { ++reported; });
    auto second = std::make_shared<Inbox>();
    ca->subscribe([](const Message&) { throw InvalidValueError("subscriber broke"); });
    ca->subscribe(second->subscriber());
    inject(0x1FF01, PEER_ADDRESS, GLOBAL_ADDRESS, {0x01});
    EXPECT_TRUE(second->wait_for(1));
    EXPECT_EQ(reported, 1);
    // The handler refers to the local counter, so it must be removed before the test returns.
    set_failure_handler({});
}

using UnclaimedMessagingTest = EcuTest;

TEST_F(UnclaimedMessagingTest, WithoutAnAddressNothingIsSentOrDelivered) {
    // The claim goes out, but the manual clock is not moved, so the 250 ms do not pass and the
    // address is not yet ours.
    ca->start();
    (void)expect_sent();
    EXPECT_THROW(ca->send_pgn(1, 0xFF, 0x01, 6, std::vector<std::uint8_t>{1}), NotInitialisedError);
    EXPECT_THROW(ca->send_request(130817, PEER_ADDRESS), NotInitialisedError);
    inject(0x1FF01, PEER_ADDRESS, GLOBAL_ADDRESS, {0x01});
    // This application belongs to no Ecu, and sending from it must fail with the same error.
    ControllerApplication loose(host_name(), 0x20);
    EXPECT_THROW(loose.send_pgn(1, 0xFF, 0x01, 6, std::vector<std::uint8_t>{1}), NotInitialisedError);
    EXPECT_TRUE(inbox.messages().empty());
}

// The application is not even started here. A request for Address Claimed is let through where the
// test above has a request for 130817 refused.
TEST_F(UnclaimedMessagingTest, ARequestForAddressClaimedMayGoOutFromTheNullAddress) {
    ca->send_request(PGN_ADDRESS_CLAIMED, GLOBAL_ADDRESS);
    const SentFrame sent = expect_sent();
    // The last byte is the source: 0xFE, the null address, in place of 176. The byte before it,
    // 0xFF, addresses all nodes.
    EXPECT_EQ(sent.frame.id, 0x18EAFFFEU);
    EXPECT_EQ(sent.bytes(), (std::vector<std::uint8_t>{0x00, 0xEE, 0x00}));
}

TEST_F(UnclaimedMessagingTest, DisconnectStopsEverythingAndIsSafeTwice) {
    ca->start();
    (void)expect_sent();
    ecu->disconnect();
    EXPECT_FALSE(ecu->connected());
    // The script outlives the bus that the Ecu owned, so its state can still be read.
    EXPECT_TRUE(bus->shut_down());
    EXPECT_EQ(ca->state(), CaState::NONE);
    // TearDown calls disconnect once more after this.
    ecu->disconnect();
    EXPECT_THROW(ca->send_request(130817, PEER_ADDRESS), NotInitialisedError);
}

}  // namespace
}  // namespace halvex::j1939::testing
