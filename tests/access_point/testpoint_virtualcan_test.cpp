// The access point on Qt's virtual CAN bus against halvex-sim in a process of
// its own on the same bus (this test process's own loopback port): the claim,
// a read, a write read back, and the bus going away during the claim and
// while connected.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "can/bus.hpp"

#include "access_point/settings_files.hpp"
#include "core/errors.hpp"
#include "protocol/can_ctrl_data.hpp"
#include "protocol/testpoint_can.hpp"
#include "support/child_process.hpp"
#include "support/failure_recorder.hpp"
#include "support/virtualcan_channel.hpp"
#include "support/wait_until.hpp"

namespace halvex::protocol {
namespace {

using halvex::testing::ChildProcess;
using halvex::testing::FailureRecorder;
using halvex::testing::process_virtualcan_channel;
using halvex::testing::wait_until;

constexpr std::uint32_t SETTINGS_PGN = CanSettingsMsg::PGN;
constexpr std::uint8_t CONTROLLER = 128;

class AccessPointOnVirtualCan : public ::testing::Test {
protected:
    void SetUp() override {
        simulator = std::make_unique<ChildProcess>(
            HALVEX_SIM_PATH, std::vector<std::string>{"--interface", "virtualcan", "--channel", channel});
        ASSERT_EQ(simulator->read_line(), channel);
    }

    // The first settings message after the last clear, within a generous wait.
    static std::optional<MsgConfig> settings_answer(const TestPointCan& access_point) {
        std::optional<RxCanMessage> answer;
        wait_until([&] {
            const auto found = access_point.get_rx_messages_with_broadcast_pgn(SETTINGS_PGN);
            if (!found.empty()) {
                answer = found.front();
            }
            return answer.has_value();
        });
        if (!answer) {
            return std::nullopt;
        }
        CanSettingsMsg message(answer->data);
        message.parse();
        return message.config;
    }

    static std::optional<MsgConfig> read_settings(TestPointCan& access_point) {
        access_point.clear_rx_messages();
        access_point.send_pgn_request(SETTINGS_PGN, CONTROLLER);
        return settings_answer(access_point);
    }

    const std::string channel = process_virtualcan_channel();
    std::unique_ptr<ChildProcess> simulator;
};

TEST_F(AccessPointOnVirtualCan, ClaimsAndReadsTheControllersRecord) {
    TestPointCan access_point("virtualcan", channel);
    const auto config = read_settings(access_point);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->config_status, MsgConfigStatus::STATUS_OK);
    EXPECT_EQ(config->control_motor_type, ControlMotorType::BLDC);
    EXPECT_EQ(config->control_fuse_setting, ControlFuseSetting::AMPS_20_4);
    access_point.stop();
}

TEST_F(AccessPointOnVirtualCan, TakesKindAndChannelFromTheSettingsFile) {
    testing::SettingsDir dir;
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL,
              operating_system_name() + ":\n  interface: virtualcan\n  channel: " + channel + "\n");
    TestPointCan access_point(std::nullopt, std::nullopt, dir.path());
    EXPECT_TRUE(read_settings(access_point));
}

TEST_F(AccessPointOnVirtualCan, WritesTheSettingsAndReadsThemBack) {
    TestPointCan access_point("virtualcan", channel);
    const MsgConfig wanted(
        MsgConfigStatus::STATUS_OK, ControlMotorType::DC, ControlInput::PWM, ControlTemperaturePreset::TEMP_160_210,
        ControlFuseSetting::AMPS_50_6, ControlBldcSetting::OFF, ControlBldcSetting::ON_POLARITY_INVERTED,
        ControlRelaySetting::DRIVE_NEGATIVE, ControlPwmInPolarity::INVERTED, ControlAnalogInCharacteristic());
    CanSettingsMsg message(wanted);
    message.serialize();
    access_point.clear_rx_messages();
    access_point.send_message(SETTINGS_PGN, message.data);
    const auto status = settings_answer(access_point);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->config_status, MsgConfigStatus::STATUS_OK);

    const auto read_back = read_settings(access_point);
    ASSERT_TRUE(read_back);
    EXPECT_EQ(*read_back, wanted);
}

TEST_F(AccessPointOnVirtualCan, TheBusGoingAwayWhileConnectedReachesTheFailureHook) {
    FailureRecorder failures;
    TestPointCan access_point("virtualcan", channel);
    // The simulator started first, so its process hosts the bus: ending it ends the bus.
    simulator->terminate();
    ASSERT_TRUE(wait_until([&] { return failures.count() >= 1; }));
    try {
        std::rethrow_exception(failures.first());
    } catch (const CanError& error) {
        EXPECT_NE(std::string(error.what()).find("virtualcan"), std::string::npos) << error.what();
    } catch (...) {
        ADD_FAILURE() << "not a CanError: " << describe_failure(failures.first());
    }
    EXPECT_THROW(access_point.send_pgn_request(SETTINGS_PGN, CONTROLLER), LinkError);
}

// A bus that goes away before the claim is held ends construction with the
// link's error, not with the claim's time-out nor with a node that cannot
// talk. The simulator's competitor keeps the claim from being held, so the
// end always falls within it; a listener on the bus shows when the host's
// claim is out.
TEST(AccessPointOnVirtualCanClaim, ABusThatGoesAwayDuringTheClaimEndsConstructionWithItsError) {
    const std::string channel = process_virtualcan_channel();
    ChildProcess simulator(HALVEX_SIM_PATH,
                           {"--interface", "virtualcan", "--channel", channel, "--mode", "competitor"});
    ASSERT_EQ(simulator.read_line(), channel);
    FailureRecorder failures;  // the listener's link ends too
    std::atomic<bool> claim_heard{false};
    auto listener = can::open_bus("virtualcan", channel, CAN_BITRATE);
    listener->set_receiver([&](const can::CanFrame& frame) {
        if (frame.id == 0x18EEFFB0U && frame.data == TestPointCan::host_name().to_bytes()) {
            claim_heard = true;
        }
    });
    std::thread ender([&] {
        wait_until([&] { return claim_heard.load(); });
        simulator.terminate();
    });
    try {
        TestPointCan access_point("virtualcan", channel);
        ADD_FAILURE() << "constructed on a bus that went away";
    } catch (const TimeoutError& error) {
        ADD_FAILURE() << "the claim's time-out, not the link's error: " << error.what();
    } catch (const CanError& error) {
        const std::string expected = "CAN adapter virtualcan '" + channel + "' failed: ";
        EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not the link's error: " << error.what();
    }
    ender.join();
    EXPECT_TRUE(claim_heard);
}

}  // namespace
}  // namespace halvex::protocol
