// Each fault mode as our host sees it through the adapter: what a read and a
// write bring back, and what the controller stores.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "second_controller.hpp"
#include "simulator.hpp"
#include "support/example_record.hpp"
#include "support/wait_until.hpp"

namespace halvex::sim {
namespace {

using namespace std::chrono_literals;
using protocol::RxCanMessage;
using protocol::TestPointCan;

// The controller starts with the record the tests take for an ordinary one;
// the second controller's is a valid record unlike it.
TEST(ControllerRecords, AreTheExampleAndAValidOtherOne) {
    // Compares the encoded bytes, so the record the simulator starts with and the one the tests
    // build field by field cannot drift apart. The tests below take default_settings() as the
    // expected answer.
    EXPECT_EQ(default_settings(), encoded(halvex::testing::example_record()));
    const SettingsRecord second = second_controller_settings();
    EXPECT_TRUE(settings_are_valid(second));
    // With two equal records, an answer from one controller could not be told from the other's.
    EXPECT_NE(second, default_settings());
}

// The first settings message after the clear, or none within the wait.
std::optional<RxCanMessage> first_settings(const TestPointCan& host, std::chrono::milliseconds wait) {
    std::optional<RxCanMessage> found;
    // The result of the wait is dropped because found already says whether a message came.
    halvex::testing::wait_until(
        [&] {
            // The front message is taken, so a settings message still held from earlier would pass
            // for the answer. Callers therefore clear the received messages before they send.
            const auto messages = host.get_rx_messages_with_broadcast_pgn(SETTINGS_PGN);
            if (!messages.empty()) {
                found = messages.front();
            }
            return found.has_value();
        },
        wait);
    return found;
}

// One row of the read table. The name becomes the end of the test's name, so it must be unique in
// its suite and hold only characters GoogleTest allows there.
struct ReadCase {
    const char* name;
    Fault fault;
    AnswerTransport transport;
    // Checks the answer (none when nothing came within 2.5 s).
    std::function<void(const std::optional<RxCanMessage>&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then show the case name instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadAnswers : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadAnswers, CarryWhatTheModeSays) {
    const ReadCase& c = GetParam();
    Options options;
    options.fault = c.fault;
    options.answer_transport = c.transport;
    // Declared before the host, so the host is destroyed first and the simulator still exists
    // while it disconnects.
    Simulator simulator(options);
    TestPointCan host("slcan", simulator.start().slave);
    // Cleared after connecting and just before the request, so nothing received earlier can count
    // as the answer.
    host.clear_rx_messages();
    host.send_pgn_request(SETTINGS_PGN, FAN_CONTROLLER_ADDRESS);
    c.check(first_settings(host, 2500ms));
}

// Expects the default record with one byte replaced: (a, 3, 240) means status byte 3 is 240 and
// the other bytes are as at start. Comparing the whole vector also catches a wrong length or a
// change in some other byte.
void expect_default_with(const std::optional<RxCanMessage>& answer, std::size_t byte, std::uint8_t value) {
    // A missing answer leaves the function here, before the dereference below.
    ASSERT_TRUE(answer);
    SettingsRecord expected = default_settings();
    expected[byte] = value;
    EXPECT_EQ(answer->data, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

// Faults in the packets themselves run over both BAM and RTS/CTS, since the outcome can depend on
// the transport: a repeated packet still yields the full record over BAM but no answer over
// RTS/CTS. Faults in the record's content, and silence, run over BAM alone.
INSTANTIATE_TEST_SUITE_P(
    Modes, ReadAnswers,
    ::testing::Values(
        ReadCase{"Normal", Fault::NONE, AnswerTransport::BAM, [](const auto& a) { expect_default_with(a, 3, 0); }},
        ReadCase{"NormalByRtsCts", Fault::NONE, AnswerTransport::RTS_CTS,
                 [](const auto& a) { expect_default_with(a, 3, 0); }},
        ReadCase{"Busy", Fault::BUSY, AnswerTransport::BAM, [](const auto& a) { expect_default_with(a, 3, 240); }},
        ReadCase{"InvalidStatus", Fault::READ_EINVAL, AnswerTransport::BAM,
                 [](const auto& a) { expect_default_with(a, 3, 234); }},
        ReadCase{"UnknownMotorType", Fault::BAD_MOTOR, AnswerTransport::BAM,
                 [](const auto& a) {
                     // The unknown motor type 7 in byte 4 reaches the host unchanged; it is the
                     // parse that refuses it, not the transfer.
                     expect_default_with(a, 4, 7);
                     protocol::CanSettingsMsg message(a->data);
                     EXPECT_THROW(message.parse(), InvalidValueError);
                 }},
        ReadCase{"TooShortToDecode", Fault::SHORT_ANSWER, AnswerTransport::BAM,
                 [](const auto& a) {
                     ASSERT_TRUE(a);
                     // Three bytes end before the status at index 3, so the parse fails with
                     // OutOfRangeError, not with the InvalidValueError of an unknown value.
                     EXPECT_EQ(a->data, (std::vector<std::uint8_t>{0x73, 0xA6, 0x00}));
                     protocol::CanSettingsMsg message(a->data);
                     EXPECT_THROW(message.parse(), OutOfRangeError);
                 }},
        ReadCase{"Silent", Fault::SILENT, AnswerTransport::BAM, [](const auto& a) { EXPECT_FALSE(a); }},
        // The host refuses a damaged transfer whole and passes over a repeated broadcast packet.
        ReadCase{"ShortPacket", Fault::SHORT_PACKET, AnswerTransport::BAM, [](const auto& a) { EXPECT_FALSE(a); }},
        ReadCase{"ShortPacketByRtsCts", Fault::SHORT_PACKET, AnswerTransport::RTS_CTS,
                 [](const auto& a) { EXPECT_FALSE(a); }},
        ReadCase{"RepeatedPacket", Fault::REPEATED_PACKET, AnswerTransport::BAM,
                 [](const auto& a) { expect_default_with(a, 3, 0); }},
        ReadCase{"RepeatedPacketByRtsCts", Fault::REPEATED_PACKET, AnswerTransport::RTS_CTS,
                 [](const auto& a) { EXPECT_FALSE(a); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
    const char* name;
    Fault fault;
    // Index of the byte that is overwritten with 0x0F before sending. As 0 stands for no change, a
    // case cannot spoil byte 0 itself.
    std::size_t invalid_byte;  // 0: a valid record
    // None means that no answer may come at all, unlike 0, which is an answer with status 0.
    std::optional<std::uint8_t> status;
    // Bytes where the stored record differs from the written one (none: stored unchanged).
    std::optional<std::vector<std::size_t>> stored_differs_at;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class WriteAnswers : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteAnswers, CarryTheStatusAndStoreWhatTheModeSays) {
    const WriteCase& c = GetParam();
    Options options;
    options.fault = c.fault;
    Simulator simulator(options);
    TestPointCan host("slcan", simulator.start().slave);
    // Three bytes are moved away from the default so that a stored write and an ignored one leave
    // different records behind.
    SettingsRecord written = default_settings();
    written[5] = 0x02;   // PWM input
    written[7] = 0x05;   // 30.1 A
    written[10] = 0x02;  // relay driving negative
    // The invalid value goes in on top of the three valid changes, so a refused write would still
    // show if parts of it were stored.
    if (c.invalid_byte != 0) {
        written[c.invalid_byte] = 0x0F;
    }
    host.clear_rx_messages();
    host.send_message(SETTINGS_PGN, written);
    const auto answer = first_settings(host, 2500ms);
    if (!c.status) {
        EXPECT_FALSE(answer);
        return;
    }
    ASSERT_TRUE(answer);
    // Must hold before byte 3 is read below; a shorter answer ends the test here.
    ASSERT_EQ(answer->data.size(), SETTINGS_LENGTH);
    EXPECT_EQ(answer->data[3], *c.status);
    const SettingsRecord stored = simulator.stored_settings();
    // No list means the write was not stored, so the controller must still hold its default. An
    // empty list, as in the Stored case, means it was stored byte for byte.
    if (!c.stored_differs_at) {
        EXPECT_EQ(stored, default_settings());
        return;
    }
    // Collects the differing positions against what was sent, not against the default. With
    // FUSE_MISMATCH the write sends 0x05 in byte 7 and the stored byte is another, which gives
    // {7}; a second altered byte would make the list longer and fail the test.
    std::vector<std::size_t> differs;
    for (std::size_t i = 0; i < SETTINGS_LENGTH; ++i) {
        if (stored[i] != written[i]) {
            differs.push_back(i);
        }
    }
    EXPECT_EQ(differs, *c.stored_differs_at);
}

// The refused rows (234, 7 and 240) expect the default to stay stored. The two mismatch rows
// expect status 0 although the stored record differs, so only reading back can reveal the
// difference.
INSTANTIATE_TEST_SUITE_P(
    Modes, WriteAnswers,
    ::testing::Values(WriteCase{"Stored", Fault::NONE, 0, 0, std::vector<std::size_t>{}},
                      WriteCase{"InvalidMotorType", Fault::NONE, 4, 234, std::nullopt},
                      WriteCase{"InvalidPolarity", Fault::NONE, 11, 234, std::nullopt},
                      WriteCase{"FuseReadsBackDifferently", Fault::FUSE_MISMATCH, 0, 0, std::vector<std::size_t>{7}},
                      WriteCase{"RelayReadsBackDifferently", Fault::RELAY_MISMATCH, 0, 0, std::vector<std::size_t>{10}},
                      WriteCase{"Status7", Fault::WRITE_STATUS_7, 0, 7, std::nullopt},
                      WriteCase{"Busy", Fault::WRITE_BUSY, 0, 240, std::nullopt},
                      WriteCase{"Unanswered", Fault::WRITE_UNANSWERED, 0, std::nullopt, std::nullopt},
                      WriteCase{"Silent", Fault::SILENT, 0, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct AdapterCase {
    const char* name;
    AdapterSettings adapter;
};

void PrintTo(const AdapterCase& c, std::ostream* out) { *out << c.name; }

class AdapterStyles : public ::testing::TestWithParam<AdapterCase> {};

// The same plain read is repeated for each way the adapter can talk. The answer must match byte
// for byte, so an acknowledgement or timestamp taken for frame data would show.
TEST_P(AdapterStyles, LetTheHostReadTheSettings) {
    Options options;
    options.adapter = GetParam().adapter;
    Simulator simulator(options);
    TestPointCan host("slcan", simulator.start().slave);
    host.clear_rx_messages();
    host.send_pgn_request(SETTINGS_PGN, FAN_CONTROLLER_ADDRESS);
    expect_default_with(first_settings(host, 2500ms), 3, 0);
}

// The second value in each pair turns timestamps on; they are tried with both styles that
// acknowledge.
INSTANTIATE_TEST_SUITE_P(Adapters, AdapterStyles,
                         ::testing::Values(AdapterCase{"NoAcknowledgements", {AckStyle::NONE, false}},
                                           AdapterCase{"CarriageReturns", {AckStyle::CR, false}},
                                           AdapterCase{"TransmitAcknowledgements", {AckStyle::CR_WITH_Z, false}},
                                           AdapterCase{"Timestamps", {AckStyle::CR, true}},
                                           AdapterCase{"TimestampsAndZ", {AckStyle::CR_WITH_Z, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The modes that strike at the read-back: reads are answered as usual until
// a write is stored (and answered 0), and then as the mode says.
struct ReadbackCase {
    const char* name;
    Fault fault;
    // Gets the simulator and the host besides the answer, because the unplug case has to ask both
    // ends about the link.
    std::function<void(const std::optional<RxCanMessage>&, const Simulator&, const TestPointCan&)> check;
};

void PrintTo(const ReadbackCase& c, std::ostream* out) { *out << c.name; }

class ReadbackAnswers : public ::testing::TestWithParam<ReadbackCase> {};

// Runs a read, a write and a read-back over one connection. The first two must look ordinary,
// which proves that the fault waits for the stored write.
TEST_P(ReadbackAnswers, StrikeOnlyAfterAStoredWrite) {
    const ReadbackCase& c = GetParam();
    Options options;
    options.fault = c.fault;
    Simulator simulator(options);
    TestPointCan host("slcan", simulator.start().slave);
    host.clear_rx_messages();
    host.send_pgn_request(SETTINGS_PGN, FAN_CONTROLLER_ADDRESS);
    expect_default_with(first_settings(host, 2500ms), 3, 0);
    // Without this the answer to the first read would be found again and taken for the answer to
    // the write.
    host.clear_rx_messages();
    SettingsRecord written = default_settings();
    written[7] = 0x05;  // 30.1 A
    host.send_message(SETTINGS_PGN, written);
    // The answer to a write carries the whole record, here the default with the new fuse value in
    // byte 7.
    expect_default_with(first_settings(host, 2500ms), 7, 0x05);
    EXPECT_EQ(simulator.stored_settings(), written);
    host.clear_rx_messages();
    host.send_pgn_request(SETTINGS_PGN, FAN_CONTROLLER_ADDRESS);
    c.check(first_settings(host, 2500ms), simulator, host);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReadbackAnswers,
    ::testing::Values(ReadbackCase{"NoReadback", Fault::NO_READBACK,
                                   [](const auto& answer, const Simulator&, const TestPointCan&) {
                                       EXPECT_FALSE(answer);
                                   }},
                      ReadbackCase{"ReadbackBusy", Fault::READBACK_BUSY,
                                   [](const auto& answer, const Simulator&, const TestPointCan&) {
                                       ASSERT_TRUE(answer);
                                       EXPECT_EQ(answer->data[3], 240);
                                       // Even the busy answer carries the new value, so the status
                                       // alone tells the host that this is not an ordinary
                                       // read-back.
                                       EXPECT_EQ(answer->data[7], 0x05);
                                   }},
                      ReadbackCase{"UnplugBeforeReadback", Fault::UNPLUG_BEFORE_READBACK,
                                   [](const auto& answer, const Simulator& simulator, const TestPointCan& host) {
                                       EXPECT_FALSE(answer);
                                       EXPECT_TRUE(simulator.unplugged());
                                       // The host notices the loss in its own time, so its state
                                       // is polled, while the simulator's is read once.
                                       EXPECT_TRUE(halvex::testing::wait_until([&] { return host.link_failed(); }));
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RefusingAdapter, EndsTheHostsConstructionWithACanError) {
    // Each fault gets a fresh simulator, and the trace names the fault in a failure message.
    for (const Fault fault : {Fault::REFUSE_BITRATE, Fault::REFUSE_OPEN}) {
        SCOPED_TRACE(fault_name(fault));
        Options options;
        options.fault = fault;
        Simulator simulator(options);
        const std::string channel = simulator.start().slave;
        try {
            TestPointCan host("slcan", channel);
            ADD_FAILURE() << "connected through an adapter that refused to open";
        } catch (const CanError& error) {
            // Both refusals must give the same text, whether the adapter turned down the bit rate
            // or the opening.
            EXPECT_EQ(std::string(error.what()),
                      "SLCAN adapter on '" + channel + "' refused to open the CAN channel at 250 kbit/s.");
        }
        // A failed construction must not leave the channel open on the adapter's side.
        EXPECT_FALSE(simulator.host_channel_open());
    }
}

TEST(UnplugAfterDelay, TheHostsLinkFailsOnItsOwn) {
    Options options;
    options.fault = Fault::UNPLUG_AFTER_DELAY;
    options.unplug_delay = 1500ms;
    Simulator simulator(options);
    TestPointCan host("slcan", simulator.start().slave);
    // The default wait has to outlast the 1.5 s delay set above.
    EXPECT_TRUE(halvex::testing::wait_until([&] { return simulator.unplugged(); }));
    // Once the port is gone a send fails with the link's error rather than vanishing.
    EXPECT_TRUE(halvex::testing::wait_until([&] {
        try {
            // A send may still succeed before the host notices the loss, so it is repeated until
            // one throws. Only LinkError counts; another exception would escape the wait and fail
            // the test.
            host.send_pgn_request(SETTINGS_PGN, FAN_CONTROLLER_ADDRESS);
            return false;
        } catch (const LinkError&) {
            return true;
        }
    }));
}

}  // namespace
}  // namespace halvex::sim
