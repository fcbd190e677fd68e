/*
 * Runs an Ecu against a BusScript that the test shares, so a test plays the peer by injecting
 * frames and reading what was sent. SetUp must connect the bus and add the application before
 * claim_address starts it. Received messages reach the test through an Inbox, filled by a
 * subscriber under a mutex and read after a bounded wait.
 */
#include "j1939/ecu_fixture.hpp"

#include <algorithm>
#include <iterator>
#include <thread>

#include "j1939/can_id.hpp"
#include "support/wait_until.hpp"

namespace halvex::j1939::testing {

// These fields give the value 0x51020108BA600000, which NameTest and the claim line of the SLCAN
// test spell out, so a change here must be made there too.
Name host_name() {
    Name name;
    name.arbitrary_address_capable = false;
    name.industry_group = 5;
    name.vehicle_system_instance = 1;
    name.vehicle_system = 1;
    name.function = 1;
    name.function_instance = 1;
    name.ecu_instance = 0;
    name.manufacturer_code = 1491;
    name.identity_number = 0;
    return name;
}

// The callback keeps a plain pointer to this Inbox, which must therefore stay alive and in place
// while messages can still arrive.
ControllerApplication::Subscriber Inbox::subscriber() {
    return [this](const Message& message) {
        std::scoped_lock lock(_mutex);
        _messages.push_back(message);
        _arrived.notify_all();
    };
}

bool Inbox::wait_for(std::size_t count) {
    std::unique_lock lock(_mutex);
    // The predicate is tested before sleeping, so messages that came before the call count as
    // well.
    return _arrived.wait_for(lock, WAIT_BOUND, [&] { return _messages.size() >= count; });
}

// Returns a copy, so the caller can walk it while further messages arrive.
std::vector<Message> Inbox::messages() const {
    std::scoped_lock lock(_mutex);
    return _messages;
}

bool Inbox::wait_for(std::uint32_t pgn, std::size_t count) {
    std::unique_lock lock(_mutex);
    // Messages of other groups also wake the wait, hence the recount under the lock.
    return _arrived.wait_for(lock, WAIT_BOUND, [&] {
        return static_cast<std::size_t>(std::count_if(_messages.begin(), _messages.end(),
                                                      [&](const Message& m) { return m.pgn == pgn; })) >= count;
    });
}

std::vector<Message> Inbox::messages(std::uint32_t pgn) const {
    std::scoped_lock lock(_mutex);
    std::vector<Message> of_pgn;
    std::copy_if(_messages.begin(), _messages.end(), std::back_inserter(of_pgn),
                 [&](const Message& m) { return m.pgn == pgn; });
    return of_pgn;
}

bool eventually(const std::function<bool()>& condition) { return halvex::testing::wait_until(condition, WAIT_BOUND); }

void EcuTest::SetUp() {
    // With real time the Ecu is not given the manual clock, so advance does not move its timers.
    ecu = _real_time ? std::make_unique<Ecu>() : std::make_unique<Ecu>(clock);
    // The Ecu owns the ScriptedBus but the script is shared, so sent frames stay readable after a
    // disconnect.
    ecu->connect(std::make_unique<ScriptedBus>(bus));
    ecu->add_ca(ca);
    ca->subscribe(inbox.subscriber());
}

// Some tests have disconnected already, so this relies on disconnect accepting a repeated call.
void EcuTest::TearDown() { ecu->disconnect(); }

// A failed ASSERT returns from this helper alone. Called from SetUp, it still makes GoogleTest
// skip the test body.
void EcuTest::claim_address() {
    ca->start();
    const SentFrame claim = expect_sent();
    ASSERT_EQ(claim.id().pgn(), PGN_ADDRESS_CLAIMED);
    ASSERT_EQ(claim.id().source, HOST_ADDRESS);
    advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(eventually([&] { return ca->state() == CaState::NORMAL; }));
}

// Takes the frame off the queue. ASSERT cannot be used in a function that returns a value, so a
// missing frame is reported and an empty one returned.
SentFrame EcuTest::expect_sent() {
    auto sent = bus->next_sent();
    if (!sent) {
        ADD_FAILURE() << "the Ecu sent no frame";
        return SentFrame{};
    }
    return *sent;
}

SentFrame EcuTest::advance_until_sent(std::chrono::milliseconds step) {
    // The deadline runs on real time while each round moves the manual clock by step: a frame in
    // the third round of 50 ms steps means 150 ms of manual time.
    const auto deadline = std::chrono::steady_clock::now() + WAIT_BOUND;
    while (std::chrono::steady_clock::now() < deadline) {
        advance(step);
        if (auto sent = bus->next_sent(std::chrono::milliseconds(20))) {
            return *sent;
        }
    }
    ADD_FAILURE() << "the timer sent no frame";
    return SentFrame{};
}

void EcuTest::inject(std::uint32_t pgn, std::uint8_t source, std::uint8_t destination, std::vector<std::uint8_t> bytes,
                     std::uint8_t priority, double timestamp) {
    // make_frame wants the priority before the source, whereas inject takes it after the bytes.
    // All are small integers, so a swapped order would still compile.
    bus->inject(make_frame(pgn, priority, source, destination, std::move(bytes), timestamp));
}

}  // namespace halvex::j1939::testing
