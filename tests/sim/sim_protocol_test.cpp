// The simulator as a J1939 node, judged from the raw SLCAN byte stream on its
// pseudo-terminal against J1939-21/-81: identifiers and priorities, the
// transport protocol's packet layout and pacing, and the settings exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "sim/raw_slcan_client.hpp"
#include "simulator.hpp"
#include "support/wait_until.hpp"

namespace halvex::sim {
namespace {

using namespace std::chrono_literals;
using testing::AdapterLine;
using testing::RawSlcanClient;

// The top three of the 29 bits are the priority and the lowest byte is the sender: 0x18EEFF80 >>
// 26 is 6, and 0x80 is 128.
constexpr std::uint32_t CLAIM_FROM_128 = 0x18EEFF80;   // priority 6, PGN 60928 to all, from 128
constexpr std::uint32_t BAM_CM_FROM_128 = 0x1CECFF80;  // priority 7, TP.CM to all
constexpr std::uint32_t BAM_DT_FROM_128 = 0x1CEBFF80;  // priority 7, TP.DT to all
// Here the third byte is the receiver, 0xB0 or 176, where the broadcasts above have 0xFF.
constexpr std::uint32_t CM_128_TO_HOST = 0x1CECB080;   // TP.CM from 128 to 176
constexpr std::uint32_t DT_128_TO_HOST = 0x1CEBB080;
constexpr std::uint32_t CM_HOST_TO_128 = 0x1CEC80B0;
constexpr std::uint32_t DT_HOST_TO_ALL = 0x1CEBFFB0;
constexpr std::uint32_t CM_HOST_TO_ALL = 0x1CECFFB0;
constexpr std::uint32_t REQUEST_SETTINGS = 0x18EA80B0;  // request from 176 to 128

// The PGN 0x1FF01 with its low byte first, as requests and transport announcements carry it.
const std::vector<std::uint8_t> SETTINGS_PGN_BYTES{0x01, 0xFF, 0x01};

std::vector<std::uint8_t> settings_request() { return SETTINGS_PGN_BYTES; }

// Runs a simulator with a raw client on its port. Each test calls start itself, after setting its
// options; until then simulator and client are null.
class SimulatorWire : public ::testing::Test {
protected:
    void start(Options options = {}) {
        // Forced on for every test, because the packet spacing is measured from the adapter's own
        // stamps and not from when the test happened to read them.
        options.adapter.timestamps = true;
        simulator = std::make_unique<Simulator>(options);
        paths = simulator->start();
        client = std::make_unique<RawSlcanClient>(paths.slave);
        client->open_channel();
    }

    // The packets of one transfer: TP.DT lines with the given ID, in order.
    std::vector<AdapterLine> data_packets(std::uint32_t id, std::size_t count) {
        std::vector<AdapterLine> packets;
        for (std::size_t i = 0; i < count; ++i) {
            const auto packet = client->next_frame(id);
            if (!packet) {
                // Gives back what has come so far, so callers must check the count before they
                // index the packets.
                break;
            }
            packets.push_back(*packet);
        }
        return packets;
    }

    // Drops each packet's sequence number and joins the rest. Five packets give 35 bytes, and
    // resize cuts off the three of padding; if packets are missing it fills up with zeros, so the
    // size alone does not show that all arrived.
    static std::vector<std::uint8_t> reassemble(const std::vector<AdapterLine>& packets, std::size_t size) {
        std::vector<std::uint8_t> payload;
        for (const auto& packet : packets) {
            payload.insert(payload.end(), packet.data.begin() + 1, packet.data.end());
        }
        payload.resize(size);
        return payload;
    }

    // A 32-byte write sent by hand as a BAM, paced as J1939-21 asks.
    void send_bam_write(const SettingsRecord& record) {
        client->write(RawSlcanClient::frame_text(CM_HOST_TO_ALL, {0x20, 0x20, 0x00, 0x05, 0xFF, 0x01, 0xFF, 0x01}));
        for (std::uint8_t sequence = 1; sequence <= 5; ++sequence) {
            // Above the 50 ms that a BAM sender must leave between packets.
            std::this_thread::sleep_for(60ms);
            std::vector<std::uint8_t> packet{sequence};
            for (std::size_t i = 0; i < 7; ++i) {
                // Packet 5 starts at byte 28, so it carries bytes 28 to 31 and then three times
                // 0xFF, because index 32 is past the end.
                const std::size_t at = (sequence - 1) * 7u + i;
                packet.push_back(at < record.size() ? record[at] : 0xFF);
            }
            client->write(RawSlcanClient::frame_text(DT_HOST_TO_ALL, packet));
        }
    }

    // An EXPECT, as ASSERT can't be used in a function that returns a value. The empty result then
    // fails the caller's check on the size.
    std::vector<std::uint8_t> read_bam_answer() {
        const auto announce = client->next_frame(BAM_CM_FROM_128);
        EXPECT_TRUE(announce);
        if (!announce) {
            return {};
        }
        return reassemble(data_packets(BAM_DT_FROM_128, 5), 32);
    }

    // The client is declared last and so destroyed first: its descriptor is closed before the
    // simulator goes.
    std::unique_ptr<Simulator> simulator;
    SimulatorPaths paths;
    std::unique_ptr<RawSlcanClient> client;
};

TEST_F(SimulatorWire, ClaimsAddress128WithItsNameWhenAsked) {
    start();
    client->write(RawSlcanClient::frame_text(0x18EAFFB0, {0x00, 0xEE, 0x00}));  // request for Address Claimed
    const auto claim = client->next_frame(CLAIM_FROM_128);
    ASSERT_TRUE(claim);
    ASSERT_EQ(claim->data.size(), 8u);
    // The NAME is sent with its low byte first, so byte 7 is the highest: its top bit is the
    // arbitrary-address flag, and the three bits below it are the industry group.
    EXPECT_EQ(claim->data[7] & 0x80, 0) << "not arbitrary-address capable";
    EXPECT_EQ((claim->data[7] >> 4) & 0x7, 5) << "industry group";
}

TEST_F(SimulatorWire, AnswersARequestByBamAsJ1939Transport) {
    start();
    client->write(RawSlcanClient::frame_text(REQUEST_SETTINGS, settings_request()));
    const auto announce = client->next_frame(BAM_CM_FROM_128);
    ASSERT_TRUE(announce);
    // Control 32 (BAM), size 32 little-endian, 5 packets, reserved 0xFF, PGN 01 FF 01.
    EXPECT_EQ(announce->data, (std::vector<std::uint8_t>{0x20, 0x20, 0x00, 0x05, 0xFF, 0x01, 0xFF, 0x01}));
    const auto packets = data_packets(BAM_DT_FROM_128, 5);
    ASSERT_EQ(packets.size(), 5u);
    // The first gap is measured from the announcement, which has to keep the same distance to
    // packet 1.
    unsigned previous = *announce->timestamp_ms;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].data.size(), 8u) << "every TP.DT carries 8 bytes";
        EXPECT_EQ(packets[i].data[0], i + 1) << "sequence numbers from 1";
        const unsigned stamp = *packets[i].timestamp_ms;
        // SLCAN timestamps start again at 0 after 59999. From 59960 to 20 this gives 60020 - 59960
        // = 60 ms instead of a negative number.
        const unsigned gap = (stamp + 60000 - previous) % 60000;
        EXPECT_GE(gap, 50u) << "BAM packets at least 50 ms apart";
        previous = stamp;
    }
    // Byte 0 is the sequence number and bytes 1 to 4 hold the record's last four, so padding
    // starts at 5.
    EXPECT_EQ(std::vector<std::uint8_t>(packets[4].data.begin() + 5, packets[4].data.end()),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF}))
        << "the last packet is padded with 0xFF";
    const auto payload = reassemble(packets, 32);
    const SettingsRecord expected = default_settings();
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), expected.begin()));
}

TEST_F(SimulatorWire, AnswersARequestByRtsCtsToTheRequesterWhenAsked) {
    Options options;
    options.answer_transport = AnswerTransport::RTS_CTS;
    start(options);
    client->write(RawSlcanClient::frame_text(REQUEST_SETTINGS, settings_request()));
    const auto rts = client->next_frame(CM_128_TO_HOST);
    ASSERT_TRUE(rts);
    ASSERT_EQ(rts->data.size(), 8u);
    EXPECT_EQ(rts->data[0], 16) << "RTS";
    // The size, 32, is spread over two bytes with the low one first; the 5 after it is the number
    // of packets.
    EXPECT_EQ(rts->data[1], 32);
    EXPECT_EQ(rts->data[2], 0);
    EXPECT_EQ(rts->data[3], 5);
    EXPECT_EQ(std::vector<std::uint8_t>(rts->data.begin() + 5, rts->data.end()), SETTINGS_PGN_BYTES);

    // Clears five packets, starting with number 1. The simulator has to wait for this before it
    // sends data.
    client->write(RawSlcanClient::frame_text(CM_HOST_TO_128, {17, 5, 1, 0xFF, 0xFF, 0x01, 0xFF, 0x01}));  // CTS
    const auto packets = data_packets(DT_128_TO_HOST, 5);
    ASSERT_EQ(packets.size(), 5u);
    // No spacing is checked, since the 50 ms minimum applies to broadcasts only.
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].data[0], i + 1);
    }
    // Confirms 32 bytes in 5 packets, which ends the connection on the host's side.
    client->write(RawSlcanClient::frame_text(CM_HOST_TO_128, {19, 32, 0, 5, 0xFF, 0x01, 0xFF, 0x01}));  // EoMA
    const auto payload = reassemble(packets, 32);
    const SettingsRecord expected = default_settings();
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), expected.begin()));
}

TEST_F(SimulatorWire, StoresAValidWriteAndAnswersWithStatusZero) {
    start();
    SettingsRecord wanted = default_settings();
    wanted[4] = 0x00;  // DC motor
    wanted[7] = 0x09;  // 50.6 A
    send_bam_write(wanted);
    const auto answer = read_bam_answer();
    ASSERT_EQ(answer.size(), 32u);
    EXPECT_EQ(answer[3], 0);
    // The answer carries the record just written. Its status byte matches as well, because byte 3
    // of the defaults is 0.
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), wanted.begin()));
    EXPECT_EQ(simulator->stored_settings(), wanted);
}

TEST_F(SimulatorWire, RefusesAWriteWithAnInvalidByteAndKeepsTheOldRecord) {
    start();
    // One simulator serves all eight rounds, so a record stored by mistake would stay visible.
    // Each round reads the whole answer before the next write, or its packets would be taken for
    // the next one's.
    for (const std::size_t byte : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u}) {
        SettingsRecord wanted = default_settings();
        wanted[byte] = 0x0A;  // beyond every enumeration's members
        send_bam_write(wanted);
        const auto answer = read_bam_answer();
        ASSERT_EQ(answer.size(), 32u) << "byte " << byte;
        EXPECT_EQ(answer[3], 234) << "byte " << byte;
        EXPECT_EQ(simulator->stored_settings(), default_settings()) << "byte " << byte;
    }
}

TEST_F(SimulatorWire, RefusesADirectedRequestForAnotherGroup) {
    start();
    client->write(RawSlcanClient::frame_text(REQUEST_SETTINGS, {0x00, 0xFE, 0x00}));  // PGN 65024
    const auto nack = client->next_frame(0x18E8FF80);
    ASSERT_TRUE(nack);
    // Control byte 1 is the negative acknowledgement. 0xB0 names the requester, 176, as the
    // message itself goes to all, and the last three bytes repeat the refused PGN.
    EXPECT_EQ(nack->data, (std::vector<std::uint8_t>{0x01, 0xFF, 0xFF, 0xFF, 0xB0, 0x00, 0xFE, 0x00}));
}

TEST_F(SimulatorWire, PassesHostFramesToTheBusOnlyWhileOpen) {
    start();
    client->write("C\r");
    (void)client->read_for(100ms);
    // Sent while the channel is closed, so it must not reach the bus.
    client->write(RawSlcanClient::frame_text(0x18FF00B0, {1}));
    client->write("O\r");
    client->write(RawSlcanClient::frame_text(0x18FF00B0, {2}));
    // The simulator handles the port's bytes on its own time, so the test waits for the first
    // frame to turn up.
    ASSERT_TRUE(halvex::testing::wait_until([&] { return !simulator->frames_from_host().empty(); }));
    const auto frames = simulator->frames_from_host();
    // The port keeps the order of bytes, so once frame 2 is through, frame 1 has been dealt with.
    // A count of one therefore shows that it was dropped, not merely late.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data[0], 2);
}

TEST_F(SimulatorWire, AnAdapterOpenedAtAnotherBitRateHearsNothing) {
    start();
    client->write("C\rS4\rO\r");  // 125 kbit/s on a 250 kbit/s bus
    client->write(RawSlcanClient::frame_text(REQUEST_SETTINGS, settings_request()));
    EXPECT_FALSE(client->next_frame(BAM_CM_FROM_128, 0x1FFFFFFF, 1500ms));
    // The request must not have reached the bus either; silence alone could also mean that it
    // arrived and went unanswered.
    EXPECT_TRUE(simulator->frames_from_host().empty());
}

TEST_F(SimulatorWire, UnplugClosesThePort) {
    start();
    simulator->unplug();
    // The client must see the hang-up on its own descriptor; the simulator's flag alone would not
    // show that the port is closed.
    EXPECT_TRUE(client->hung_up());
    EXPECT_TRUE(simulator->unplugged());
}

TEST_F(SimulatorWire, UnplugsAfterAnsweringTheFirstRequest) {
    Options options;
    options.fault = Fault::UNPLUG_AFTER_REQUEST;
    options.unplug_delay = 1500ms;  // well after the answer's last packet
    start(options);
    client->write(RawSlcanClient::frame_text(REQUEST_SETTINGS, settings_request()));
    // The answer has to be read first, because hung_up throws away whatever bytes it finds.
    EXPECT_EQ(read_bam_answer().size(), 32u);
    EXPECT_TRUE(client->hung_up());
}

TEST_F(SimulatorWire, FloodsTheBusWithUnrelatedBroadcasts) {
    Options options;
    options.fault = Fault::FLOOD;
    options.flood_rate_hz = 500;
    start(options);
    for (int i = 0; i < 50; ++i) {
        // The mask leaves priority and most of the group open. It checks only that the PDU format
        // starts with 0xF, which makes it a PDU2 broadcast, and that the sender is 0x21.
        const auto broadcast = client->next_frame(0x00F00021, 0x00F000FF);  // PDU2 groups from 0x21
        ASSERT_TRUE(broadcast) << "after " << i;
        // Shifting by 26 leaves just the three priority bits of the 29-bit ID.
        EXPECT_EQ(broadcast->id >> 26, 6u);
    }
}

TEST(SimulatorLink, LinkNamesTheSlaveAndGoesAwayOnStop) {
    Simulator simulator;
    const auto paths = simulator.start();
    EXPECT_NE(paths.link.find("ttyACM"), std::string::npos);
    EXPECT_EQ(std::filesystem::read_symlink(paths.link), paths.slave);
    simulator.stop();
    // A second stop must do no harm.
    simulator.stop();
    // Looks at the link itself, so one left dangling after the slave is gone would still be found.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(paths.link)));
}

}  // namespace
}  // namespace halvex::sim
