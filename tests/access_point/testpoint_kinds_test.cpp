// The access point over each adapter kind against the simulated controller:
// "slcan" through a pseudo-terminal to the simulator in this process, and
// "virtualcan" (Qt's virtual CAN bus) to halvex-sim in a process of its own.
// The claim, a read, a write read back, the settings file naming the kind,
// and the bus going away during the claim (virtualcan) and while connected.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "can/bus/bus.hpp"
#include "core/errors.hpp"
#include "protocol/access_point/can_config_loader.hpp"
#include "protocol/access_point/operating_system_name.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "settings_answer.hpp"
#include "simulator.hpp"
#include "support/example_record.hpp"
#include "support/failure_recorder.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#ifdef HALVEX_SIM_PATH
#include "support/child_process.hpp"
#include "support/virtualcan_channel.hpp"
#endif

namespace halvex::protocol {
namespace {

using halvex::testing::FailureRecorder;
using halvex::testing::wait_until;

constexpr std::uint32_t SETTINGS_PGN = CanSettingsMsg::PGN;
constexpr std::uint8_t CONTROLLER = 128;

// The simulated controller behind one adapter kind.
class Rig {
public:
    virtual ~Rig() = default;
    [[nodiscard]] virtual std::string kind() const = 0;
    [[nodiscard]] virtual std::string channel() const = 0;
    // As when the adapter is pulled or the bus's host ends.
    virtual void end_link() = 0;
};

class SlcanRig final : public Rig {
public:
    SlcanRig() : _channel(_simulator.start().slave) {}
    [[nodiscard]] std::string kind() const override { return "slcan"; }
    [[nodiscard]] std::string channel() const override { return _channel; }
    void end_link() override { _simulator.unplug(); }

private:
    sim::Simulator _simulator;
    std::string _channel;
};

#ifdef HALVEX_SIM_PATH
class VirtualCanRig final : public Rig {
public:
    VirtualCanRig()
        : _channel(halvex::testing::process_virtualcan_channel()),
          _simulator(HALVEX_SIM_PATH, std::vector<std::string>{"--interface", "virtualcan", "--channel", _channel}) {
        EXPECT_EQ(_simulator.read_line(), _channel);
    }
    [[nodiscard]] std::string kind() const override { return "virtualcan"; }
    [[nodiscard]] std::string channel() const override { return _channel; }
    // The simulator started first, so its process hosts the bus: ending it ends the bus.
    void end_link() override { _simulator.terminate(); }

private:
    std::string _channel;
    halvex::testing::ChildProcess _simulator;
};
#endif

struct KindCase {
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class AccessPointKinds : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override { rig = GetParam().make(); }

    // The first settings message after the last clear, decoded.
    static std::optional<MsgConfig> settings_answer(const TestPointCan& access_point) {
        const auto answer = testing::first_settings_message(access_point);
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

    std::unique_ptr<Rig> rig;
};

TEST_P(AccessPointKinds, ClaimsAndReadsTheControllersRecord) {
    TestPointCan access_point(rig->kind(), rig->channel());
    const auto config = read_settings(access_point);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->config_status, MsgConfigStatus::STATUS_OK);
    EXPECT_EQ(config->control_motor_type, ControlMotorType::BLDC);
    EXPECT_EQ(config->control_temp_preset, ControlTemperaturePreset::TEMP_120_170);
    EXPECT_EQ(config->control_fuse_setting, ControlFuseSetting::AMPS_20_4);
    EXPECT_EQ(config->control_analog_in_characteristic, ControlAnalogInCharacteristic());
    access_point.stop();
}

TEST_P(AccessPointKinds, TakesKindAndChannelFromTheSettingsFile) {
    const halvex::testing::TempDir dir;
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL,
              operating_system_name() + ":\n  interface: " + rig->kind() + "\n  channel: " + rig->channel() + "\n");
    TestPointCan access_point(std::nullopt, std::nullopt, dir.path());
    EXPECT_TRUE(read_settings(access_point));
}

TEST_P(AccessPointKinds, WritesTheSettingsAndReadsThemBack) {
    TestPointCan access_point(rig->kind(), rig->channel());
    const MsgConfig wanted = halvex::testing::record_unlike_example();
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

TEST_P(AccessPointKinds, TheLinkGoingAwayWhileConnectedReachesTheFailureHook) {
    FailureRecorder failures;
    TestPointCan access_point(rig->kind(), rig->channel());
    rig->end_link();
    ASSERT_TRUE(wait_until([&] { return failures.count() >= 1; }));
    try {
        std::rethrow_exception(failures.first());
    } catch (const LinkError&) {
        // the CAN layer's or the serial port's error, as the kind has it
    } catch (...) {
        ADD_FAILURE() << "not a link's error: " << describe_failure(failures.first());
    }
    EXPECT_THROW(access_point.send_pgn_request(SETTINGS_PGN, CONTROLLER), LinkError);
}

std::vector<KindCase> kinds() {
    std::vector<KindCase> found{{"Slcan", [] { return std::make_unique<SlcanRig>(); }}};
#ifdef HALVEX_SIM_PATH
    found.push_back({"VirtualCan", [] { return std::make_unique<VirtualCanRig>(); }});
#endif
    return found;
}

INSTANTIATE_TEST_SUITE_P(Kinds, AccessPointKinds, ::testing::ValuesIn(kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef HALVEX_SIM_PATH
constexpr std::uint32_t PGN_FIELD_MASK = 0x03FFFF00U;
constexpr std::uint32_t CLAIM_TO_ALL = 0x00EEFF00U;
// A Request for Address Claimed to all, from the null address.
const can::CanFrame WHO_IS_THERE{.id = 0x18EAFFFEU, .dlc = 3, .data = {0x00, 0xEE, 0x00}};

// Until the simulator's nodes answer the listener: from then on the listener
// hears whatever the bus carries. They answer only once their own claims are
// held, so the request is repeated.
bool hears_the_bus(can::Bus& listener, const std::atomic<bool>& answered) {
    return wait_until([&] {
        listener.send(WHO_IS_THERE);
        return wait_until([&] { return answered.load(); }, std::chrono::milliseconds(200));
    });
}

// A bus that goes away before the claim is held ends construction with the
// link's error, not with the claim's time-out nor with a node that cannot
// talk. The simulator's competitor keeps the claim from being held, so the
// end always falls within it; a listener on the bus shows when the host's
// claim is out. The bus's host is killed rather than asked to end, so that
// the bus goes at once, well inside the claim's time-out on a loaded machine.
TEST(AccessPointOnVirtualCanClaim, ABusThatGoesAwayDuringTheClaimEndsConstructionWithItsError) {
    const std::string channel = halvex::testing::process_virtualcan_channel();
    halvex::testing::ChildProcess simulator(
        HALVEX_SIM_PATH, {"--interface", "virtualcan", "--channel", channel, "--mode", "competitor"});
    ASSERT_EQ(simulator.read_line(), channel);
    FailureRecorder failures;  // the listener's link ends too
    std::atomic<bool> others_heard{false};
    std::atomic<bool> claim_heard{false};
    auto listener = can::open_bus("virtualcan", channel, CAN_BITRATE);
    listener->set_receiver([&](const can::CanFrame& frame) {
        if ((frame.id & PGN_FIELD_MASK) != CLAIM_TO_ALL) {
            return;
        }
        (frame.data == TestPointCan::host_name().to_bytes() ? claim_heard : others_heard) = true;
    });
    ASSERT_TRUE(hears_the_bus(*listener, others_heard));
    std::thread ender([&] {
        wait_until([&] { return claim_heard.load(); });
        simulator.kill();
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
#endif

}  // namespace
}  // namespace halvex::protocol
