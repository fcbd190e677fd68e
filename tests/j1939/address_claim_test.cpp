// Address claiming against a scripted bus and a manual clock.
#include <chrono>

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "j1939/ecu_fixture.hpp"

namespace halvex::j1939::testing {
namespace {

using std::chrono::milliseconds;

std::vector<std::uint8_t> name_bytes(const Name& name) {
    const auto bytes = name.to_bytes();
    return {bytes.begin(), bytes.end()};
}

Name contender(std::uint32_t identity) {
    Name name = host_name();
    name.identity_number = identity;
    return name;
}

// A NAME lower than the host's: the host's identity number is 0, so lower the top field.
Name winner() {
    Name name = host_name();
    name.industry_group = 0;
    return name;
}

using AddressClaimTest = EcuTest;

TEST_F(AddressClaimTest, UnchallengedClaimHoldsTheAddressAfter250Ms) {
    ca->start();
    EXPECT_EQ(ca->state(), CaState::CLAIMING);
    EXPECT_EQ(ca->address(), NULL_ADDRESS);
    const SentFrame claim = expect_sent();
    EXPECT_EQ(claim.frame.id, 0x18EEFFB0U);  // priority 6, PGN 60928, to all, from 176
    EXPECT_EQ(claim.bytes(), name_bytes(host_name()));
    advance(milliseconds(249));
    EXPECT_EQ(ca->state(), CaState::CLAIMING);
    advance(milliseconds(1));
    ASSERT_TRUE(eventually([&] { return ca->state() == CaState::NORMAL; }));
    EXPECT_EQ(ca->address(), HOST_ADDRESS);
}

// The 250 ms in which a contender may object count from when the claim
// reached the adapter: a port thread that is slow to write the claim must not
// let the first Request follow it on the bus any sooner.
TEST_F(AddressClaimTest, TheClaimWindowCountsFromWhenTheClaimWasWritten) {
    bus->hold_written_notices(true);
    ca->start();
    (void)expect_sent();
    advance(milliseconds(200));
    ASSERT_TRUE(bus->release_written_notice());
    advance(milliseconds(249));
    EXPECT_EQ(ca->state(), CaState::CLAIMING);
    advance(milliseconds(1));
    ASSERT_TRUE(eventually([&] { return ca->state() == CaState::NORMAL; }));
}

// A bus that took the claim but never says it went out still gets a claim,
// a second later than usual, rather than none.
TEST_F(AddressClaimTest, AClaimWhoseWrittenNoticeNeverComesHoldsAfterTheGrace) {
    bus->hold_written_notices(true);
    ca->start();
    (void)expect_sent();
    advance(milliseconds(1249));
    EXPECT_EQ(ca->state(), CaState::CLAIMING);
    advance(milliseconds(1));
    ASSERT_TRUE(eventually([&] { return ca->state() == CaState::NORMAL; }));
    // A notice that comes after the connection has ended changes nothing.
    ecu->disconnect();
    EXPECT_TRUE(bus->release_written_notice());
}

TEST_F(AddressClaimTest, AHigherNameIsAnsweredWithOurClaimAndTheAddressStays) {
    ca->start();
    (void)expect_sent();
    inject(PGN_ADDRESS_CLAIMED, HOST_ADDRESS, GLOBAL_ADDRESS, name_bytes(contender(7)), 6);
    const SentFrame defence = expect_sent();
    EXPECT_EQ(defence.id().source, HOST_ADDRESS);
    EXPECT_EQ(defence.bytes(), name_bytes(host_name()));
    advance(milliseconds(250));
    EXPECT_TRUE(eventually([&] { return ca->state() == CaState::NORMAL; }));
}

TEST_F(AddressClaimTest, ALowerNameTakesTheAddressAndWeSendCannotClaim) {
    struct Case {
        const char* what;
        bool claimed_first;
    };
    for (const Case c : {Case{"while claiming", false}, Case{"after holding it", true}}) {
        SCOPED_TRACE(c.what);
        if (c.claimed_first) {
            claim_address();
        } else {
            ca->start();
            (void)expect_sent();
        }
        inject(PGN_ADDRESS_CLAIMED, HOST_ADDRESS, GLOBAL_ADDRESS, name_bytes(winner()), 6);
        const SentFrame cannot_claim = expect_sent();
        EXPECT_EQ(cannot_claim.frame.id, 0x18EEFFFEU);  // from the null address
        EXPECT_EQ(cannot_claim.bytes(), name_bytes(host_name()));
        EXPECT_EQ(ca->state(), CaState::CANNOT_CLAIM);
        advance(milliseconds(1000));
        EXPECT_EQ(ca->state(), CaState::CANNOT_CLAIM);
        EXPECT_EQ(ca->address(), NULL_ADDRESS);
        ca->stop();
    }
}

TEST_F(AddressClaimTest, RequestForAddressClaimedIsAnsweredWhenMeantForUs) {
    claim_address();
    struct Case {
        const char* what;
        std::uint8_t source;
        std::uint8_t destination;
        bool answered;
    };
    const Case cases[] = {
        {"to all nodes", PEER_ADDRESS, GLOBAL_ADDRESS, true},
        {"to our address", PEER_ADDRESS, HOST_ADDRESS, true},
        {"from a node without an address", NULL_ADDRESS, GLOBAL_ADDRESS, true},
        {"to another node", PEER_ADDRESS, OTHER_PEER_ADDRESS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inject(PGN_REQUEST, c.source, c.destination, {0x00, 0xEE, 0x00}, 6);
        // Our own request, sent afterwards, marks the end of any answer.
        ca->send_request(0xFECA, PEER_ADDRESS);
        const SentFrame first = expect_sent();
        if (c.answered) {
            EXPECT_EQ(first.frame.id, 0x18EEFFB0U);
            EXPECT_EQ(first.bytes(), name_bytes(host_name()));
            EXPECT_EQ(expect_sent().id().pgn(), PGN_REQUEST);
        } else {
            EXPECT_EQ(first.id().pgn(), PGN_REQUEST);
        }
    }
}

TEST_F(AddressClaimTest, AfterLosingARequestToAllIsAnsweredWithCannotClaim) {
    ca->start();
    (void)expect_sent();
    inject(PGN_ADDRESS_CLAIMED, HOST_ADDRESS, GLOBAL_ADDRESS, name_bytes(winner()), 6);
    (void)expect_sent();
    // J1939-81: after a pseudo-random delay of 0 to 153 ms, on the clock.
    const TimePoint asked = clock->now();
    inject(PGN_REQUEST, PEER_ADDRESS, GLOBAL_ADDRESS, {0x00, 0xEE, 0x00}, 6);
    EXPECT_FALSE(bus->next_sent(milliseconds(50))) << "answered before the clock moved";
    const SentFrame answer = advance_until_sent(milliseconds(1));
    EXPECT_EQ(answer.frame.id, 0x18EEFFFEU);
    EXPECT_EQ(answer.bytes(), name_bytes(host_name()));
    EXPECT_LE(clock->now() - asked, milliseconds(153));
    // A second Request draws another delay; one answer each.
    inject(PGN_REQUEST, PEER_ADDRESS, GLOBAL_ADDRESS, {0x00, 0xEE, 0x00}, 6);
    EXPECT_EQ(advance_until_sent(milliseconds(1)).frame.id, 0x18EEFFFEU);
    advance(milliseconds(200));
    EXPECT_FALSE(bus->next_sent(milliseconds(50)));
}

TEST_F(AddressClaimTest, OurOwnClaimEchoedByTheAdapterIsNoContest) {
    ca->start();
    const SentFrame claim = expect_sent();
    bus->inject(claim.frame);
    advance(milliseconds(250));
    EXPECT_TRUE(eventually([&] { return ca->state() == CaState::NORMAL; }));
    EXPECT_TRUE(bus->take_sent().empty());
}

TEST_F(AddressClaimTest, StartNeedsAHostingConnectedEcu) {
    ControllerApplication loose(host_name(), HOST_ADDRESS);
    EXPECT_THROW(loose.start(), NotInitialisedError);
    ecu->disconnect();
    EXPECT_THROW(ca->start(), NotInitialisedError);
}

TEST_F(AddressClaimTest, TwoApplicationsOfOneEcuCannotShareAnAddress) {
    auto twin = std::make_shared<ControllerApplication>(contender(3), HOST_ADDRESS);
    ecu->add_ca(twin);
    ca->start();
    EXPECT_THROW(twin->start(), InvalidValueError);
}

}  // namespace
}  // namespace halvex::j1939::testing
