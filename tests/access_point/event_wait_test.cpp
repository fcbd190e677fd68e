// The access point's waits that wake on events, on the in-process bus: a
// message wait that returns as the message arrives and ignores other groups,
// and the claim wait with the same outcome and error as the polling one.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/errors.hpp"
#include "j1939/controller_application.hpp"
#include "j1939/ecu.hpp"
#include "protocol/access_point/testpoint_can.hpp"

namespace halvex::protocol {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t WANTED_PGN = 130817;
// Far longer than any wake-up on a loaded machine: a wait that returns well
// within it woke on the event.
constexpr auto GENEROUS = 10s;

TEST(RxBufferWait, ReturnsAtOnceWhenAMatchingMessageIsThere) {
    RxMessageBuffer buffer;
    buffer.append({1.0, WANTED_PGN, {1}});
    EXPECT_TRUE(buffer.wait_for(WANTED_PGN, Clock::now()));
    EXPECT_TRUE(buffer.wait_for(std::nullopt, Clock::now()));
}

TEST(RxBufferWait, OtherGroupsDoNotCountAndTheDeadlineEndsTheWait) {
    RxMessageBuffer buffer;
    EXPECT_FALSE(buffer.wait_for(std::nullopt, Clock::now() + 20ms));
    buffer.append({1.0, 59904, {1}});
    EXPECT_FALSE(buffer.wait_for(WANTED_PGN, Clock::now() + 20ms));
    buffer.clear();
    EXPECT_FALSE(buffer.wait_for(std::nullopt, Clock::now()));
}

TEST(RxBufferWait, WakesWhenTheMessageArrivesFromAnotherThread) {
    RxMessageBuffer buffer;
    std::jthread sender([&] {
        buffer.append({1.0, 59904, {1}});
        std::this_thread::sleep_for(20ms);
        buffer.append({2.0, WANTED_PGN, {2}});
    });
    const auto started = Clock::now();
    EXPECT_TRUE(buffer.wait_for(WANTED_PGN, started + 2 * GENEROUS));
    EXPECT_LT(Clock::now() - started, GENEROUS);
}

// The wait for news to a cursor: at once for a message not yet taken, only
// until the deadline once everything was taken, and woken by an append.
TEST(RxBufferWait, ACursorsWaitEndsOnAMessageItHasNotTaken) {
    RxMessageBuffer buffer;
    RxCursor cursor;
    EXPECT_FALSE(buffer.wait_after(cursor, Clock::now() + 20ms));
    buffer.append({1.0, 59904, {1}});
    EXPECT_TRUE(buffer.wait_after(cursor, Clock::now()));
    (void)buffer.take_after(cursor);
    EXPECT_FALSE(buffer.wait_after(cursor, Clock::now() + 20ms));
    std::jthread sender([&] { buffer.append({2.0, WANTED_PGN, {2}}); });
    const auto started = Clock::now();
    EXPECT_TRUE(buffer.wait_after(cursor, started + 2 * GENEROUS));
    EXPECT_LT(Clock::now() - started, GENEROUS);
}

// A second node on the in-process channel.
class Peer {
public:
    Peer(const std::string& channel, j1939::Name name, std::uint8_t address)
        : _ca(std::make_shared<j1939::ControllerApplication>(name, address)) {
        _ecu.connect("virtual", channel, CAN_BITRATE);
        _ecu.add_ca(_ca);
        _ca->start();
        const auto deadline = Clock::now() + GENEROUS;
        for (auto state = _ca->state(); state != j1939::CaState::NORMAL && Clock::now() < deadline;) {
            state = _ca->wait_for_state_change(state, deadline);
        }
    }
    ~Peer() {
        _ca->stop();
        _ecu.disconnect();
    }
    j1939::ControllerApplication& ca() { return *_ca; }

private:
    std::shared_ptr<j1939::ControllerApplication> _ca;
    j1939::Ecu _ecu;
};

TEST(AccessPointEventWait, ClaimsOnTheStateChangeAndWakesOnTheAnswer) {
    Peer controller("event-wait-answer", j1939::Name{.identity_number = 7}, 128);
    TestPointCan access_point("virtual", "event-wait-answer", std::nullopt, ClaimWait::EVENT);
    access_point.clear_rx_messages();
    std::jthread answer([&] {
        const std::uint8_t other[] = {1, 2, 3};
        controller.ca().send_pgn(0, 0xFE, 0xCA, 6, other);
        std::this_thread::sleep_for(20ms);
        const std::uint8_t settings[] = {0x73, 0xA6, 0, 0, 1, 1, 2, 3};
        controller.ca().send_pgn(1, 0xFF, 0x01, 6, settings);
    });
    const auto started = Clock::now();
    ASSERT_TRUE(access_point.wait_for_rx_message(WANTED_PGN, started + 2 * GENEROUS));
    EXPECT_LT(Clock::now() - started, GENEROUS);
    EXPECT_EQ(access_point.get_rx_messages_with_broadcast_pgn(WANTED_PGN).size(), 1u);
}

TEST(AccessPointEventWait, AWinningNodeOnAddress176TimesOutLikeThePollingWait) {
    // All NAME fields zero: lower than the host's, so it wins the contest.
    Peer holder("event-wait-contest", j1939::Name{}, PREFERABLE_ADDRESS);
    const auto started = Clock::now();
    try {
        TestPointCan access_point("virtual", "event-wait-contest", std::nullopt, ClaimWait::EVENT);
        FAIL() << "claimed an address held by a winning NAME";
    } catch (const TimeoutError& error) {
        EXPECT_STREQ(error.what(), "[event-wait-contest] Host failed to claim address within 2s.");
        EXPECT_GE(Clock::now() - started, 2s);
    }
}

}  // namespace
}  // namespace halvex::protocol
