// A trace of the host's bus in the candump format: written while the access
// point reads the simulated controller, read back by our own reader and
// checked against the frames the host sent, then played in place of the
// controller so that the field trace reproduces the read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "can/bus/frame_trace.hpp"
#include "j1939/can_id.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "simulator.hpp"
#include "support/temp_dir.hpp"
#include "trace_replay.hpp"

namespace halvex::protocol {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t CONTROLLER = 128;
constexpr std::uint8_t HOST = 176;

std::optional<RxCanMessage> read_settings(TestPointCan& access_point) {
    access_point.clear_rx_messages();
    access_point.send_pgn_request(CanSettingsMsg::PGN, CONTROLLER);
    if (!access_point.wait_for_rx_message(CanSettingsMsg::PGN, std::chrono::steady_clock::now() + 20s, CONTROLLER)) {
        return std::nullopt;
    }
    return access_point.get_rx_messages_with_broadcast_pgn(CanSettingsMsg::PGN).front();
}

std::uint8_t source_of(const can::CanFrame& frame) { return j1939::CanId::decode(frame.id).source; }

class TraceTest : public ::testing::Test {
protected:
    ~TraceTest() override { can::set_frame_trace(nullptr); }
    halvex::testing::TempDir dir{"halvex-trace-test"};
    std::filesystem::path path = dir.file("trace.log");
};

TEST_F(TraceTest, ATraceOfAReadHoldsEveryFrameAndItsReplayReproducesTheRead) {
    std::optional<RxCanMessage> answered;
    std::vector<can::CanFrame> sent_by_host;
    {
        sim::Options options;
        options.fault = sim::Fault::FLOOD;  // other traffic in the trace, which the replay must leave out
        sim::Simulator simulator(options);
        const std::string channel = simulator.start().slave;
        can::set_frame_trace(can::FrameTrace::create(path));
        TestPointCan access_point("slcan", channel);
        answered = read_settings(access_point);
        access_point.stop();
        can::set_frame_trace(nullptr);
        sent_by_host = simulator.frames_from_host();
        simulator.stop();
    }
    ASSERT_TRUE(answered.has_value());

    const std::vector<can::CandumpRecord> trace = sim::read_trace(path);
    std::vector<can::CanFrame> traced_from_host;
    bool controller_traced = false;
    for (const can::CandumpRecord& record : trace) {
        EXPECT_EQ(record.interface, "can0");
        if (source_of(record.frame) == HOST) {
            traced_from_host.push_back(record.frame);
        }
        controller_traced |= source_of(record.frame) == CONTROLLER;
    }
    EXPECT_EQ(traced_from_host, sent_by_host);
    EXPECT_TRUE(controller_traced);

    sim::Options replaying;
    replaying.replay_file = path.string();
    sim::Simulator replay(replaying);
    TestPointCan access_point("slcan", replay.start().slave);
    const std::optional<RxCanMessage> replayed = read_settings(access_point);
    ASSERT_TRUE(replayed.has_value());
    EXPECT_EQ(replayed->data, answered->data);
    // The trace held one read: a second has nothing left to play.
    access_point.clear_rx_messages();
    access_point.send_pgn_request(CanSettingsMsg::PGN, CONTROLLER);
    EXPECT_FALSE(access_point.wait_for_rx_message(CanSettingsMsg::PGN, std::chrono::steady_clock::now() + 1s));
}

TEST(TraceReplay, ATraceWithoutTheSourcesAnswersIsRefused) {
    const std::vector<can::CandumpRecord> trace = {
        *can::parse_candump_line("(1.000000) can0 18EA80B0#01FF01"),
        *can::parse_candump_line("(1.100000) can0 18F00421#0000000000000000"),
    };
    EXPECT_THROW((void)sim::replay_stretches(trace, CONTROLLER, "field.log"), InvalidValueError);
    const auto stretches = sim::replay_stretches(trace, 0x21, "field.log");
    ASSERT_EQ(stretches.size(), 1U);
    ASSERT_EQ(stretches[0].frames.size(), 1U);
    EXPECT_EQ(stretches[0].frames[0].first, 100ms);
}

}  // namespace
}  // namespace halvex::protocol
