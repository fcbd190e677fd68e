// An Ecu on a scripted bus with a manual clock, hosting the host's
// application at address 176, and what its subscriber received.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "j1939/clock.hpp"
#include "j1939/ecu.hpp"
#include "j1939/scripted_bus.hpp"

namespace halvex::j1939::testing {

inline constexpr std::uint8_t HOST_ADDRESS = 176;
inline constexpr std::uint8_t PEER_ADDRESS = 128;
inline constexpr std::uint8_t OTHER_PEER_ADDRESS = 0x81;

// The host NAME: industrial group, manufacturer 1491.
Name host_name();

// Messages a subscriber received, in order, readable from the test thread.
class Inbox {
public:
    [[nodiscard]] ControllerApplication::Subscriber subscriber();
    // Waits up to WAIT_BOUND for at least count messages.
    [[nodiscard]] bool wait_for(std::size_t count);
    [[nodiscard]] std::vector<Message> messages() const;
    // The same for the messages of one PGN only.
    [[nodiscard]] bool wait_for(std::uint32_t pgn, std::size_t count);
    [[nodiscard]] std::vector<Message> messages(std::uint32_t pgn) const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _arrived;
    std::vector<Message> _messages;
};

// Polls until the condition holds or WAIT_BOUND has passed.
bool eventually(const std::function<bool()>& condition);

class EcuTest : public ::testing::Test {
protected:
    // Real time for the tests that measure pacing, else the manual clock.
    explicit EcuTest(bool real_time = false) : _real_time(real_time) {}
    void SetUp() override;
    void TearDown() override;

    // Starts the host's claim, checks its Address Claimed and lets 250 ms pass.
    void claim_address();
    // The next frame the Ecu sent; fails the test when none comes.
    SentFrame expect_sent();
    void inject(std::uint32_t pgn, std::uint8_t source, std::uint8_t destination, std::vector<std::uint8_t> bytes,
                std::uint8_t priority = 7, double timestamp = 0.0);
    void advance(std::chrono::milliseconds step) { clock->advance(step); }
    // Moves time on by step until the timer thread sends a frame. The timer
    // measures its next deadline after each send, so a test that moved time
    // on as soon as it saw a frame could get ahead of it.
    SentFrame advance_until_sent(std::chrono::milliseconds step);

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<BusScript> bus = std::make_shared<BusScript>();
    std::unique_ptr<Ecu> ecu;
    std::shared_ptr<ControllerApplication> ca = std::make_shared<ControllerApplication>(host_name(), HOST_ADDRESS);
    Inbox inbox;

private:
    bool _real_time;
};

}  // namespace halvex::j1939::testing
