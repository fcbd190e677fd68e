// Several Ecus joined by the in-process virtual bus, in real time: the host
// and a controller exchange requests and multi-packet messages both ways, and
// nodes contest an address.
#include <chrono>

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "j1939/ecu_fixture.hpp"
#include "j1939/tp_script.hpp"

namespace halvex::j1939::testing {
namespace {

constexpr std::uint32_t SETTINGS_PGN = 130817;

Name controller_name() {
    Name name = host_name();
    name.function = 0x80;
    name.identity_number = 42;
    return name;
}

// One Ecu on the test's own virtual channel, hosting one application.
struct Node {
    // Connects and subscribes but claims nothing: the address claim begins with start(), so a test
    // can build all its nodes on the channel before the first one contends.
    Node(const std::string& channel, const Name& name, std::uint8_t address)
        : ca(std::make_shared<ControllerApplication>(name, address)) {
        ecu.connect("virtual", channel, 250000);
        ecu.add_ca(ca);
        ca->subscribe(inbox.subscriber());
    }
    // Returns false when the application has not reached NORMAL by the time eventually gives up.
    // The contest test calls start() directly where a node must not wait or is bound to lose.
    bool claim() {
        ca->start();
        return eventually([&] { return ca->state() == CaState::NORMAL; });
    }

    Inbox inbox;  // outlives the Ecu, whose reception thread fills it
    Ecu ecu;
    std::shared_ptr<ControllerApplication> ca;
};

// Nodes meet by sharing a channel name, so a name taken from the running test joins its nodes and
// keeps other tests' traffic out. It can be called inside a test only, since current_test_info()
// is null elsewhere.
std::string channel_of_this_test() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("j1939-") + info->name();
}

TEST(J1939OverVirtualBusTest, ConnectPassesTheBusLayersErrorsThrough) {
    Ecu ecu;
    EXPECT_THROW(ecu.connect("no-such-kind", "x", 250000), InvalidValueError);
    EXPECT_FALSE(ecu.connected());
    // The refused attempt above must leave the Ecu usable, so the same object connects here.
    ecu.connect("virtual", channel_of_this_test(), 250000);
    EXPECT_TRUE(ecu.connected());
    EXPECT_THROW(ecu.connect("virtual", channel_of_this_test(), 250000), InvalidValueError) << "already connected";
}

TEST(J1939OverVirtualBusTest, AnUnchallengedClaimTakesAtLeast250Ms) {
    Node host(channel_of_this_test(), host_name(), HOST_ADDRESS);
    // Taken before claim() calls start(), so the measured time covers the whole claim.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.claim());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    EXPECT_EQ(host.ca->address(), HOST_ADDRESS);
}

TEST(J1939OverVirtualBusTest, HostAndControllerExchangeRequestsAndLongMessagesBothWays) {
    Node host(channel_of_this_test(), host_name(), HOST_ADDRESS);
    Node controller(channel_of_this_test(), controller_name(), PEER_ADDRESS);
    ASSERT_TRUE(host.claim());
    ASSERT_TRUE(controller.claim());

    host.ca->send_request(SETTINGS_PGN, PEER_ADDRESS);
    ASSERT_TRUE(controller.inbox.wait_for(PGN_REQUEST, 1));
    const Message request = controller.inbox.messages(PGN_REQUEST).front();
    EXPECT_EQ(request.pgn, PGN_REQUEST);
    EXPECT_EQ(request.source, HOST_ADDRESS);
    EXPECT_EQ(request.destination, PEER_ADDRESS);
    // The requested group travels least significant byte first: 0x1FF01 becomes 0x01, 0xFF, 0x01.
    EXPECT_EQ(request.data, (Bytes{0x01, 0xFF, 0x01}));

    controller.ca->send_pgn(1, 0xFF, 0x01, 6, counting(32));      // BAM to all
    controller.ca->send(0x1FF01, HOST_ADDRESS, 6, counting(20));  // RTS/CTS to the host
    ASSERT_TRUE(host.inbox.wait_for(SETTINGS_PGN, 2));
    // The directed transfer needs no pacing and may well finish first.
    for (const Message& m : host.inbox.messages(SETTINGS_PGN)) {
        EXPECT_EQ(m.source, PEER_ADDRESS);
        // Both messages carry the same group and can arrive in either order, so the destination
        // decides which length to expect.
        EXPECT_EQ(m.data, counting(m.destination == GLOBAL_ADDRESS ? 32 : 20));
        // 1.0e9 seconds after the Unix epoch lies in 2001, which wall-clock time has long passed;
        // a count from system start would be far smaller.
        EXPECT_GT(m.timestamp, 1.0e9) << "stamped with the wall clock";
    }
    const auto received = host.inbox.messages(SETTINGS_PGN);
    EXPECT_NE(received[0].destination, received[1].destination) << "one BAM, one to the host";

    // 1785 bytes is the most the protocol carries: 255 packets, numbered in one byte, of 7 bytes
    // each.
    host.ca->send_pgn(0, 0xEF, PEER_ADDRESS, 6, counting(1785));
    ASSERT_TRUE(controller.inbox.wait_for(0xEF00, 1));
    EXPECT_EQ(controller.inbox.messages(0xEF00).front().data, counting(1785));
}

TEST(J1939OverVirtualBusTest, TheLowerNameWinsAContestAndTheLoserNeverReachesNormal) {
    // The industry group sits in the top byte of the NAME, so with it cleared the rival's NAME
    // compares lower than the host's and must win.
    Name lower = host_name();
    lower.industry_group = 0;
    struct Case {
        const char* what;
        bool winner_first;
    };
    for (const Case c : {Case{"claiming at the same time", false}, Case{"against a holder", true}}) {
        SCOPED_TRACE(c.what);
        const std::string channel = channel_of_this_test() + (c.winner_first ? "-holder" : "-together");
        Node host(channel, host_name(), HOST_ADDRESS);
        Node rival(channel, lower, HOST_ADDRESS);
        // The observer uses a different address, so it takes no part in the contest and can
        // question both nodes afterwards.
        Node observer(channel, controller_name(), PEER_ADDRESS);
        ASSERT_TRUE(observer.claim());
        if (c.winner_first) {
            ASSERT_TRUE(rival.claim());
            host.ca->start();
        } else {
            host.ca->start();
            rival.ca->start();
        }
        EXPECT_TRUE(eventually([&] { return host.ca->state() == CaState::CANNOT_CLAIM; }));
        EXPECT_TRUE(eventually([&] { return rival.ca->state() == CaState::NORMAL; }));

        // Asked who holds which address, the winner claims 176 and the loser says it cannot claim.
        const std::size_t before = observer.inbox.messages(PGN_ADDRESS_CLAIMED).size();
        observer.ca->send_request(PGN_ADDRESS_CLAIMED, GLOBAL_ADDRESS);
        // The inbox already holds claims from the contest, hence the count taken before the
        // request: two more must arrive.
        ASSERT_TRUE(observer.inbox.wait_for(PGN_ADDRESS_CLAIMED, before + 2));
        bool winner_answered = false;
        bool loser_answered = false;
        for (const Message& m : observer.inbox.messages(PGN_ADDRESS_CLAIMED)) {
            const auto name = Name::from_bytes({m.data.at(0), m.data.at(1), m.data.at(2), m.data.at(3), m.data.at(4),
                                                m.data.at(5), m.data.at(6), m.data.at(7)});
            winner_answered |= m.source == HOST_ADDRESS && name == lower;
            // A node without an address answers from the null address, so only its NAME tells who
            // spoke.
            loser_answered |= m.source == NULL_ADDRESS && name == host_name();
        }
        EXPECT_TRUE(winner_answered);
        EXPECT_TRUE(loser_answered);
        EXPECT_EQ(host.ca->state(), CaState::CANNOT_CLAIM);
    }
}

}  // namespace
}  // namespace halvex::j1939::testing
