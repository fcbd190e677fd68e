// The access point against the simulated adapter and fan controller over a
// real pseudo-terminal with the "slcan" adapter kind, where the simulator
// shows each frame the host sent: construction from arguments and settings
// files, the claim, the frames of requests and sends, the errors, the
// shutdown and the buffer reads. What every kind shares is in
// testpoint_kinds_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/diagnostics.hpp"
#include "core/errors.hpp"
#include "protocol/access_point/can_config_loader.hpp"
#include "protocol/access_point/operating_system_name.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "settings_answer.hpp"
#include "simulator.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace halvex::protocol {
namespace {

using namespace std::chrono_literals;
using halvex::testing::wait_until;
using SettingsDir = halvex::testing::TempDir;

// Runs TestPointCan against a simulator on a pseudo-terminal and checks both sides: the frames the
// simulator recorded from the host, and the messages or errors the access point hands back.
// Construction opens the adapter and claims an address, so most tests can send as soon as the
// object exists. Frames and answers pass through other threads, which is why the tests wait for a
// condition instead of reading once. The last part writes settings files, fills in the simulator's
// port and checks which kind and channel the constructor ends up with.
constexpr std::uint32_t SETTINGS_PGN = CanSettingsMsg::PGN;
// Clears bits 26 to 28, the priority, from a 29-bit identifier and keeps data page, PDU format,
// PDU specific and source.
constexpr std::uint32_t ID_WITHOUT_PRIORITY = 0x03FFFFFF;

// Gives each test its own simulator. The access points are locals of the test bodies, so they
// close their end before the fixture's simulator is destroyed.
class AccessPoint : public ::testing::Test {
protected:
    // The port's name is new with each start, so tests must take it from channel and not keep one
    // from before.
    void start_simulator(sim::Options options = {}) {
        simulator = std::make_unique<sim::Simulator>(options);
        channel = simulator->start().slave;
    }
    void SetUp() override { start_simulator(); }

    // Inside this namespace testing means halvex::protocol::testing, where the helper lives;
    // GoogleTest's own namespace therefore needs the leading colons used elsewhere here. The
    // result is empty when no settings message came in time.
    static std::optional<RxCanMessage> settings_answer(const TestPointCan& access_point) {
        return testing::first_settings_message(access_point);
    }

    // The frames the host put on the bus with this identifier (priority included).
    std::vector<can::CanFrame> host_frames(std::uint32_t id, std::uint32_t mask = 0x1FFFFFFF) const {
        // Returns the matches in the order the simulator lists them, so front() is the earliest.
        // Both identifiers are masked, so the caller may pass one with or without the bits it
        // ignores.
        std::vector<can::CanFrame> found;
        for (const auto& frame : simulator->frames_from_host()) {
            if ((frame.id & mask) == (id & mask)) {
                found.push_back(frame);
            }
        }
        return found;
    }
    // A frame written by the host reaches the simulator a little later, so look with this first
    // and only then take host_frames().front(), which needs a match to exist.
    bool host_sent(std::uint32_t id, std::uint32_t mask = 0x1FFFFFFF) const {
        return wait_until([&] { return !host_frames(id, mask).empty(); });
    }

    std::unique_ptr<sim::Simulator> simulator;
    std::string channel;
};

// Once the access point is linked into a program, before any is made.
TEST(AccessPointModule, SetsTheLowerLayersDiagnosticsToWarning) {
    EXPECT_EQ(diagnostics_logger(CAN_DIAGNOSTICS)->level(), spdlog::level::warn);
    EXPECT_EQ(diagnostics_logger(J1939_DIAGNOSTICS)->level(), spdlog::level::warn);
}

TEST_F(AccessPoint, ClaimsAddress176WithTheHostName) {
    TestPointCan access_point("slcan", channel);
    // The claim is held once its window passed; the simulator may still be
    // taking the frame in.
    ASSERT_TRUE(host_sent(0x18EEFFB0));
    // 0x18EEFFB0 is priority 6, PDU format 0xEE for an address claim, the global address 0xFF as
    // destination and source 0xB0, which is 176.
    const auto claims = host_frames(0x18EEFFB0);
    // Industrial group 5, vehicle system 1 instance 1, function 1 instance 1,
    // ECU instance 0, manufacturer 1491, identity 0, not arbitrary-address capable.
    const std::array<std::uint8_t, 8> name{0x00, 0x00, 0x60, 0xBA, 0x08, 0x01, 0x02, 0x51};
    EXPECT_EQ(claims.front().dlc, 8);
    // The NAME goes out least significant byte first. Manufacturer 1491 is 0x5D3 and sits above 21
    // identity bits: shifted left by 5 it is 0xBA60, sent as 60 BA. Function instance 1 gives
    // 0x08, function 1 gives 0x01, vehicle system 1 gives 0x02, and industry group 5 with system
    // instance 1 gives 0x51.
    EXPECT_EQ(claims.front().data, name);
}

TEST_F(AccessPoint, RequestsTheSettingsWithTheWholePgnLeastSignificantByteFirst) {
    TestPointCan access_point("slcan", channel);
    // Empties the buffer first, so that a settings message received before the request cannot pass
    // for its answer.
    access_point.clear_rx_messages();
    access_point.send_pgn_request(SETTINGS_PGN, 128);
    // PDU format 0xEA is a request, 0x80 its destination 128 and 0xB0 the host. The mask leaves
    // the priority open, as this test does not fix it.
    ASSERT_TRUE(host_sent(0x00EA80B0, ID_WITHOUT_PRIORITY));
    const auto request = host_frames(0x00EA80B0, ID_WITHOUT_PRIORITY).front();
    EXPECT_EQ(request.dlc, 3);
    // 130817 is 0x01FF01, so the three bytes are 01 FF 01. The first and last are equal; the
    // length check and the middle byte show that the PGN was neither cut to two bytes nor padded
    // to four.
    EXPECT_EQ(request.data[0], 0x01);
    EXPECT_EQ(request.data[1], 0xFF);
    EXPECT_EQ(request.data[2], 0x01);

    // What the record holds is the kinds suite's (testpoint_kinds_test.cpp).
    EXPECT_TRUE(settings_answer(access_point));
}

// One send and the identifier it must produce. With a destination the message goes through
// send_p2p_message, without one through send_message.
struct SplitCase {
    const char* name;
    std::uint32_t pgn;
    std::optional<std::uint8_t> destination;  // send_p2p_message when given
    std::uint8_t priority;
    std::uint32_t expected_id;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class AccessPointSplit : public AccessPoint, public ::testing::WithParamInterface<SplitCase> {};

// The expected identifiers add up from their parts. For PGN 0x1FF01 at priority 6: 6 << 26 is
// 0x18000000, data page 1 adds 0x01000000, then come FF, 01 and source B0, giving 0x19FF01B0.
// Priority 3 gives 0x0C000000 instead, hence 0x0DFF01B0. Point to point puts the destination in
// place of the low PGN byte: 0xEF55 to 0x80 must become EF80, where an OR would give EFD5.
TEST_P(AccessPointSplit, SendsWithTheDataPagePduFormatAndPduSpecificOfThePgn) {
    const SplitCase& c = GetParam();
    TestPointCan access_point("slcan", channel);
    const std::vector<std::uint8_t> data{0xAB, 0xCD};
    if (c.destination) {
        access_point.send_p2p_message(c.pgn, data, *c.destination, c.priority);
    } else {
        access_point.send_message(c.pgn, data, c.priority);
    }
    // The full identifier is compared, priority included. The message prints it in hexadecimal
    // because the failure is easiest to read field by field.
    ASSERT_TRUE(host_sent(c.expected_id)) << std::hex << c.expected_id;
    EXPECT_EQ(host_frames(c.expected_id).front().dlc, 2);
}

INSTANTIATE_TEST_SUITE_P(Pgns, AccessPointSplit,
                         ::testing::Values(SplitCase{"SettingsToAll", 130817, std::nullopt, 6, 0x19FF01B0},
                                           SplitCase{"SettingsAtPriority3", 130817, std::nullopt, 3, 0x0DFF01B0},
                                           SplitCase{"PointToPointPutsTheAddressInPduSpecific", 130817, 128, 6,
                                                     0x19FF80B0},
                                           SplitCase{"PointToPointOnDataPage0", 0xEF00, 0x80, 6, 0x18EF80B0},
                                           SplitCase{"PduSpecificReplacedNotOred", 0xEF55, 0x80, 6, 0x18EF80B0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccessPoint, RejectsARequestForAPgnBeyondThreeBytes) {
    TestPointCan access_point("slcan", channel);
    // 0x1000000 is the first value that does not fit in three bytes. 0x100000000 would turn into 0
    // if it were narrowed to 32 bits before the check, and would then be accepted.
    for (const std::uint64_t pgn : {0x1000000ULL, 0xFFFFFFFFULL, 0x100000000ULL}) {
        try {
            access_point.send_pgn_request(pgn);
            ADD_FAILURE() << pgn;
        } catch (const InvalidValueError& error) {
            EXPECT_STREQ(error.what(), "PGN must be a maximum 3-byte value.");
        }
    }
    // The largest three-byte value passes; the check is on size only, not on whether such a group
    // exists.
    EXPECT_NO_THROW(access_point.send_pgn_request(0xFFFFFF));
}

TEST_F(AccessPoint, SendingAfterStopIsNotInitialised) {
    TestPointCan access_point("slcan", channel);
    access_point.stop();
    access_point.stop();  // the second time does nothing
    const std::vector<std::uint8_t> data{1};
    // Takes a callable so that the three ways to send share one check of both the error type and
    // its text. An error of another type is not caught here and fails the test.
    const auto expect_not_initialised = [](auto&& send) {
        try {
            send();
            ADD_FAILURE() << "sent without a node";
        } catch (const NotInitialisedError& error) {
            EXPECT_STREQ(error.what(), "CAN is not initialized.");
        }
    };
    expect_not_initialised([&] { access_point.send_message(SETTINGS_PGN, data); });
    expect_not_initialised([&] { access_point.send_p2p_message(SETTINGS_PGN, data, 128); });
    expect_not_initialised([&] { access_point.send_pgn_request(SETTINGS_PGN, 128); });
    // The PGN is checked first.
    EXPECT_THROW(access_point.send_pgn_request(0x1000000), InvalidValueError);
}

TEST_F(AccessPoint, StopClosesTheAdapterAndARestartClaimsAgain) {
    TestPointCan access_point("slcan", channel);
    access_point.stop();
    // The simulator notices the closing from its own side, so the test waits for it before it
    // opens the same port again.
    ASSERT_TRUE(wait_until([&] { return !simulator->host_channel_open(); }));
    access_point.start();
    // Sent right after start() with no wait between, so start() has to return with a node that can
    // already send. The answer shows that the same object works again after a stop.
    access_point.send_pgn_request(SETTINGS_PGN, 128);
    EXPECT_TRUE(settings_answer(access_point));
}

TEST_F(AccessPoint, StopFromAnotherThreadWhileSendingIsSafe) {
    auto access_point = std::make_unique<TestPointCan>("slcan", channel);
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        const std::vector<std::uint8_t> data{1, 2, 3};
        // Keeps calling across the moment of the stop. Only Error is expected there; an exception
        // of another type would leave the thread function and end the whole program.
        while (sending) {
            try {
                access_point->send_message(0xFF10, data);
            } catch (const Error&) {
                // not initialised, or the link is going away
            }
        }
    });
    std::this_thread::sleep_for(50ms);  // let the sender get going; the check below does not depend on it
    std::thread stopper([&] { access_point->stop(); });
    stopper.join();
    // Stops a second time from this thread while the sender is still running, so a repeated stop
    // is also tried under concurrent sends.
    access_point->stop();
    // The flag must be cleared before the join, or the sender would loop for good. The access
    // point has to outlive the sender, which uses it until the join returns.
    sending = false;
    sender.join();
    EXPECT_THROW(access_point->send_message(0xFF10, std::vector<std::uint8_t>{1}), NotInitialisedError);
}

// The inner block ends the object's life without a call to stop(), so the destructor alone has to
// close the channel.
TEST_F(AccessPoint, DestructionReleasesTheAdapter) {
    { TestPointCan access_point("slcan", channel); }
    EXPECT_TRUE(wait_until([&] { return !simulator->host_channel_open(); }));
}

TEST_F(AccessPoint, BufferReadsSelectByTimeAndPgn) {
    TestPointCan access_point("slcan", channel);
    access_point.clear_rx_messages();
    access_point.send_pgn_request(SETTINGS_PGN, 128);
    const auto answer = settings_answer(access_point);
    ASSERT_TRUE(answer);
    const double t = answer->timestamp;
    // Start and end are the very timestamp of the answer. This finds it only because both bounds
    // are inclusive and the stored time is returned unchanged.
    const auto at_t = access_point.get_rx_messages_within_time_range(t, t);
    ASSERT_FALSE(at_t.empty());
    // Other messages may carry the same timestamp, so the test checks the time of each and does
    // not expect just one.
    for (const auto& message : at_t) {
        EXPECT_EQ(message.timestamp, t);
    }
    // Record equality leaves out the timestamp, so this compares PGN and data; the range itself
    // vouches for the time.
    EXPECT_EQ(access_point.get_rx_messages_with_broadcast_pgn_within_time_range(SETTINGS_PGN, t, t).front(), *answer);
    EXPECT_TRUE(access_point.get_rx_messages_with_broadcast_pgn_within_time_range(SETTINGS_PGN, t + 1, t + 2).empty());
    EXPECT_TRUE(access_point.get_rx_messages_with_broadcast_pgn(0xFEEE).empty());
    const auto all = access_point.get_rx_messages();
    EXPECT_NE(std::find(all.begin(), all.end(), *answer), all.end());
    access_point.clear_rx_messages();
    EXPECT_TRUE(access_point.get_rx_messages().empty());
}

// The port is opened inside the constructor, so a bad channel shows as a LinkError there and no
// object comes to exist.
TEST_F(AccessPoint, AnAdapterThatCannotBeOpenedEndsConstruction) {
    EXPECT_THROW(TestPointCan("slcan", "/dev/halvex-no-such-port"), LinkError);
    EXPECT_THROW(TestPointCan("slcan", "N/A"), LinkError);
}

// Uses its own simulator with the fault set before the start, instead of the fixture, whose
// simulator is already running without one by the time a test body begins.
TEST(AccessPointClaim, AWinningNodeOnAddress176MakesConstructionTimeOut) {
    sim::Options options;
    options.fault = sim::Fault::COMPETITOR;
    sim::Simulator simulator(options);
    const std::string channel = simulator.start().slave;
    // Taken after the simulator has started, so the measured time covers only the construction.
    const auto started = std::chrono::steady_clock::now();
    try {
        TestPointCan access_point("slcan", channel);
        // FAIL returns from the test at once, which is fine here as no thread is waiting to be
        // joined.
        FAIL() << "claimed an address held by a winning NAME";
    } catch (const TimeoutError& error) {
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(error.what(), "[" + channel + "] Host failed to claim address within 2s.");
        // The lower bound shows that the claim was given its full 2 s. The upper one is wide, so a
        // slow machine does not fail the test while a hang that ends late still does.
        EXPECT_GE(took, 2s);
        EXPECT_LT(took, 10s);
    }
    // Nothing is left open once the error is raised.
    EXPECT_TRUE(wait_until([&] { return !simulator.host_channel_open(); }));
}

// A link failure before the claim is held ends construction with that
// failure, not with the claim's time-out nor with a node that cannot talk.
// The competitor keeps the claim from being held, so the failure always
// falls within it.
TEST(AccessPointClaim, AnAdapterThatDiesDuringTheClaimEndsConstructionWithItsError) {
    sim::Options options;
    options.fault = sim::Fault::COMPETITOR;
    sim::Simulator simulator(options);
    const std::string channel = simulator.start().slave;
    // The thread waits for the host's claim frame and then pulls the adapter, which places the
    // failure after the port was opened and before the claim is held. It must run beside the
    // constructor, which blocks this thread meanwhile.
    std::thread puller([&] {
        wait_until([&] {
            const auto frames = simulator.frames_from_host();
            return std::any_of(frames.begin(), frames.end(), [](const auto& f) { return f.id == 0x18EEFFB0U; });
        });
        simulator.unplug();
    });
    try {
        TestPointCan access_point("slcan", channel);
        // ADD_FAILURE, unlike FAIL, lets the test go on to the join below. Returning with the
        // thread still joinable would end the program.
        ADD_FAILURE() << "constructed on a pulled adapter";
    } catch (const SerialPortError& error) {
        // Only the part of the text that names the cause is looked for, so the rest of the message
        // may vary.
        EXPECT_NE(std::string(error.what()).find("the adapter was disconnected or stopped answering"),
                  std::string::npos)
            << error.what();
    } catch (const std::exception& error) {
        // Reached for errors other than SerialPortError, such as the claim's time-out. The more
        // specific handler has to stay first, or this one would take both.
        ADD_FAILURE() << "not the link's error: " << error.what();
    }
    puller.join();
}

// Settings files and arguments together; "{channel}" stands for the
// simulator's port and "{os}" for this system's name.
struct SettingsCase {
    // A nullopt for local or global stands for no such file, which differs from an empty string, a
    // file with nothing in it. For interface and channel it means that the argument is not given.
    const char* name;
    std::optional<std::string> local;
    std::optional<std::string> global;
    std::optional<std::string> interface;
    std::optional<std::string> channel;
    enum { CONNECTS, NOT_DEFINED, LOOKUP_ERROR } outcome;
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class AccessPointSettings : public AccessPoint, public ::testing::WithParamInterface<SettingsCase> {
protected:
    // Replaces each placeholder until none is left and passes nullopt through. The search starts
    // from the beginning after each replacement, so a value must not contain its own key, or the
    // loop would not end.
    std::optional<std::string> filled(std::optional<std::string> text) const {
        if (!text) {
            return text;
        }
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{channel}", channel},
                                         std::pair<std::string, std::string>{"{os}", operating_system_name()}}) {
            for (auto at = text->find(key); at != std::string::npos; at = text->find(key)) {
                text->replace(at, key.size(), value);
            }
        }
        return text;
    }
};

TEST_P(AccessPointSettings, TakeTheKindAndChannelFromFileAndArguments) {
    const SettingsCase& c = GetParam();
    SettingsDir dir;
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_LOCAL, filled(c.local));
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, filled(c.global));
    // The access point is a local of the lambda, so a successful construction is undone before the
    // call returns and the port is free again.
    const auto construct = [&] { TestPointCan access_point(filled(c.interface), filled(c.channel), dir.path()); };
    switch (c.outcome) {
        case SettingsCase::CONNECTS:
            EXPECT_NO_THROW(construct());
            break;
        case SettingsCase::LOOKUP_ERROR:
            EXPECT_THROW(construct(), LookupError);
            break;
        case SettingsCase::NOT_DEFINED:
            // The type alone would not tell this case from other invalid values, so the text is
            // compared too.
            try {
                construct();
                ADD_FAILURE() << "constructed";
            } catch (const InvalidValueError& error) {
                EXPECT_STREQ(error.what(), "CAN interface or channel not defined.");
            }
            break;
    }
}

const std::string ENTRY = "{os}:\n  interface: slcan\n  channel: {channel}\n";
// Names a port that cannot be opened. A case with this entry that still connects shows that the
// channel was taken from elsewhere: from the argument, or from the local file that wins over the
// global one.
const std::string WRONG_CHANNEL_ENTRY = "{os}:\n  interface: slcan\n  channel: /dev/halvex-no-such-port\n";

// The cases fix the order of lookup. With both arguments no file is needed, so even a broken one
// does no harm. Otherwise the local file is used unless it is absent, unparsable, empty or null,
// when the global one takes its place. An empty mapping counts as a usable file and hides the
// global one. An argument wins over the file's value, but a missing interface key ends the lookup
// even when the interface was given as an argument, while a missing channel key can be filled by
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessPointSettings,
    ::testing::Values(
        SettingsCase{"NoFileBothArguments", std::nullopt, std::nullopt, "slcan", "{channel}", SettingsCase::CONNECTS},
        SettingsCase{"NoFileNoArguments", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     SettingsCase::NOT_DEFINED},
        SettingsCase{"NoFileChannelOnly", std::nullopt, std::nullopt, std::nullopt, "{channel}",
                     SettingsCase::NOT_DEFINED},
        SettingsCase{"FileAlone", std::nullopt, ENTRY, std::nullopt, std::nullopt, SettingsCase::CONNECTS},
        SettingsCase{"FileKindArgumentChannel", std::nullopt, WRONG_CHANNEL_ENTRY, std::nullopt, "{channel}",
                     SettingsCase::CONNECTS},
        SettingsCase{"InvalidLocalGivesWayToGlobal", "{os}: [unclosed\n", ENTRY, std::nullopt, std::nullopt,
                     SettingsCase::CONNECTS},
        SettingsCase{"EmptyLocalGivesWayToGlobal", "", ENTRY, std::nullopt, std::nullopt, SettingsCase::CONNECTS},
        SettingsCase{"NullLocalGivesWayToGlobal", "~\n", ENTRY, std::nullopt, std::nullopt, SettingsCase::CONNECTS},
        SettingsCase{"LocalWinsOverGlobal", ENTRY, WRONG_CHANNEL_ENTRY, std::nullopt, std::nullopt,
                     SettingsCase::CONNECTS},
        SettingsCase{"EmptyMappingLocalHidesGlobal", "{}\n", ENTRY, std::nullopt, std::nullopt,
                     SettingsCase::NOT_DEFINED},
        SettingsCase{"EmptyMappingLocalWithArguments", "{}\n", ENTRY, "slcan", "{channel}", SettingsCase::CONNECTS},
        // A broken file is read, and refused, only when it would be used.
        SettingsCase{"ListIsALookupError", "- slcan\n- {channel}\n", ENTRY, std::nullopt, "{channel}",
                     SettingsCase::LOOKUP_ERROR},
        SettingsCase{"ScalarIsALookupError", "slcan\n", ENTRY, std::nullopt, "{channel}", SettingsCase::LOOKUP_ERROR},
        SettingsCase{"EmptyEntryIsALookupError", "{os}:\n", std::nullopt, "slcan", std::nullopt,
                     SettingsCase::LOOKUP_ERROR},
        SettingsCase{"ListEntryIsALookupError", "{os}:\n  - slcan\n", std::nullopt, std::nullopt, std::nullopt,
                     SettingsCase::LOOKUP_ERROR},
        SettingsCase{"AliasIsALookupError", "a: &b\n  x: *b\n", std::nullopt, std::nullopt, "{channel}",
                     SettingsCase::LOOKUP_ERROR},
        SettingsCase{"BrokenFileUnreadWithBothArguments", "{os}:\n  - slcan\n", std::nullopt, "slcan", "{channel}",
                     SettingsCase::CONNECTS},
        SettingsCase{"AliasUnreadWithBothArguments", "a: &b\n  x: *b\n", std::nullopt, "slcan", "{channel}",
                     SettingsCase::CONNECTS},
        SettingsCase{"OtherSystemsEntryOnly", "Plan9:\n  interface: slcan\n  channel: {channel}\n", std::nullopt,
                     std::nullopt, std::nullopt, SettingsCase::NOT_DEFINED},
        SettingsCase{"OtherSystemsEntryWithArguments", "Plan9:\n  interface: x\n", std::nullopt, "slcan", "{channel}",
                     SettingsCase::CONNECTS},
        SettingsCase{"MissingInterfaceKeyStopsTheLookup", "{os}:\n  channel: {channel}\n", std::nullopt, "slcan",
                     std::nullopt, SettingsCase::NOT_DEFINED},
        SettingsCase{"MissingChannelKeyFilledByArgument", "{os}:\n  interface: slcan\n", std::nullopt, std::nullopt,
                     "{channel}", SettingsCase::CONNECTS},
        SettingsCase{"MissingChannelKey", "{os}:\n  interface: slcan\n", std::nullopt, std::nullopt, std::nullopt,
                     SettingsCase::NOT_DEFINED}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvex::protocol
