// The window against a bus that behaves as real ones do: adapters that refuse
// to open the channel, damaged or repeated transport packets, a controller
// that is busy or does not answer, and the failure of a connection that a
// STOP left shutting down.
#include <algorithm>
#include <future>
#include <thread>

#include <QComboBox>

#include "app/platform/stop_runner.hpp"
#include "core/errors.hpp"
#include "e2e/intercepting_access_point.hpp"
#include "e2e/rig_fixture.hpp"
#include "support/heard_nodes_line.hpp"
#include "support/wait_until.hpp"

namespace halvex::app::test {
namespace {

using protocol::ControlFuseSetting;
using sim::Fault;

using RealBusTest = RigTest;

struct StartCase {
    Fault fault;
    std::vector<std::string> lines;  // "{link}" stands for the adapter's port
};

std::string with_link(std::string text, const std::string& link) {
    const std::string mark = "{link}";
    if (const auto at = text.find(mark); at != std::string::npos) {
        text.replace(at, mark.size(), link);
    }
    return text;
}

TEST_F(RealBusTest, StartSaysWhyWhenTheAdapterOrTheAnswerFails) {
    const StartCase cases[] = {
        {Fault::REFUSE_BITRATE,
         {"Cannot open CAN interface: SLCAN adapter on '{link}' refused to open the CAN channel at 250 kbit/s."}},
        {Fault::REFUSE_OPEN,
         {"Cannot open CAN interface: SLCAN adapter on '{link}' refused to open the CAN channel at 250 kbit/s."}},
        // A packet short of its part drops the whole answer: no settings made of padding.
        {Fault::SHORT_PACKET,
         {"CAN interface opened", "No response from CAN target, disconnecting",
          "Heard on the bus: 128 (" + halvex::testing::SIM_CONTROLLER_NAME +
              ", # frames); 128 sent an incomplete transfer (1 of 5 packets)",
          "CAN device disconnected"}},
        // A packet received twice is passed over: the answer stands.
        {Fault::REPEATED_PACKET,
         {"CAN interface opened", "Configuration read successfully",
          "Controller 128: " + halvex::testing::SIM_CONTROLLER_NAME}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(sim::fault_name(c.fault));
        log.mark();
        sim::Options options;
        options.fault = c.fault;
        start_rig(options);
        open_window();
        click(window->start_stop_button());
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) {
            expected.push_back(with_link(line, paths.link));
        }
        EXPECT_EQ(halvex::testing::with_frame_counts_hidden(log.shown_texts()), expected);
        const bool connects = c.fault == Fault::REPEATED_PACKET;
        expect_state(connects);
        if (connects) {
            EXPECT_EQ(picker_text(FUSE_PICKER), "20 [A]");
        }
        // The refusal also reached the failure hook; a disconnect it queued
        // finds no connection and says nothing.
        EXPECT_FALSE(
            wait_until([this] { return log.count("CAN device disconnected") > 1; }, std::chrono::milliseconds(300)));
        TearDown();
    }
}

// The competitor keeps the claim from being held, so the adapter always
// dies within it; construction ends with the link's error and nothing else.
TEST_F(RealBusTest, AnAdapterPulledDuringTheClaimEndsTheStartWithItsError) {
    sim::Options options;
    options.fault = Fault::COMPETITOR;
    start_rig(options);
    open_window();
    std::thread puller([this] {
        halvex::testing::wait_until([this] {
            const auto frames = simulator->frames_from_host();
            return std::any_of(frames.begin(), frames.end(), [](const auto& f) { return f.id == 0x18EEFFB0U; });
        });
        simulator->unplug();
    });
    click(window->start_stop_button());
    puller.join();
    const auto texts = log.shown_texts();
    ASSERT_EQ(texts.size(), 1U) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0].rfind("Cannot open CAN interface: Serial port '" + paths.link +
                                 "' failed: the adapter was disconnected or stopped answering (",
                             0),
              0U)
        << texts[0];
    EXPECT_FALSE(wait_until([this] { return log.shown_texts().size() > 1; }, std::chrono::milliseconds(300)));
    expect_disconnected();
}

struct CommandCase {
    Fault fault;
    std::vector<std::string> write_lines;
    std::vector<std::string> read_lines;  // READ after the write
    ControlFuseSetting stored_fuse;       // AMPS_20_4: the write was not taken, AMPS_30_1: it was
};

TEST_F(RealBusTest, WriteAndReadSayWhatTheControllerDidAndStayConnected) {
    const CommandCase cases[] = {
        {Fault::WRITE_BUSY,
         {"The device is busy, cannot write the configuration"},
         {"Configuration read successfully"},
         ControlFuseSetting::AMPS_20_4},
        {Fault::NO_READBACK,
         {"Write failed: no response during verification", halvex::testing::CONTROLLER_HEARD_ONLY,
          "Configuration written (status 0), but not verified: the controller did not answer the read-back"},
         {"No response received on configuration read", halvex::testing::CONTROLLER_HEARD_ONLY},
         ControlFuseSetting::AMPS_30_1},
        {Fault::WRITE_UNANSWERED,
         {"No response received on configuration write", halvex::testing::CONTROLLER_HEARD_ONLY},
         {"Configuration read successfully"},
         ControlFuseSetting::AMPS_20_4},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(sim::fault_name(c.fault));
        sim::Options options;
        options.fault = c.fault;
        connect_window(options);
        log.mark();
        choose(FUSE_PICKER, "30 [A]");
        click(window->write_button());
        EXPECT_EQ(halvex::testing::with_frame_counts_hidden(log.shown_texts()), c.write_lines);
        EXPECT_TRUE(window->is_config_dirty()) << "an unverified write cleared the change looks";
        expect_connected();
        log.mark();
        click(window->read_button());
        EXPECT_EQ(halvex::testing::with_frame_counts_hidden(log.shown_texts()), c.read_lines);
        expect_connected();
        EXPECT_EQ(simulator->stored_record().control_fuse_setting, c.stored_fuse);
        TearDown();
    }
}

// After a STOP whose shutdown hangs (the stop thread gives up waiting), the
// old node is still there; when its adapter then goes, that is not the new
// connection's failure.
TEST_F(RealBusTest, AFailureOfTheNodeAStopLeftBehindLeavesTheNewConnectionAlone) {
    auto hooks = std::make_shared<AccessPointHooks>();
    std::promise<void> release;
    std::weak_ptr<protocol::TestPointCan> first;
    const auto factory = [&, make = intercepting_factory(hooks)](const std::string& kind, const std::string& channel) {
        auto access_point = make(kind, channel);
        if (first.expired()) {
            first = access_point;
        }
        return access_point;
    };
    connect_window({}, factory);
    hooks->before_stop = [released = release.get_future().share()] { released.wait(); };
    click(window->start_stop_button());
    ASSERT_EQ(unfinished_stop_threads(), 1U);
    const auto old_node = first.lock();
    ASSERT_TRUE(old_node);

    // A second adapter for the new connection; the first stays with the old node.
    auto old_rig = std::move(simulator);
    start_rig();
    window->update_ports_list();
    log.mark();
    click(window->start_stop_button());
    ASSERT_TRUE(window->is_running());

    old_rig->unplug();
    const std::vector<std::uint8_t> probe{0x01};
    EXPECT_TRUE(wait_until([&] {
        try {
            old_node->send_message(0xEF00, probe, 6);
            return false;
        } catch (const LinkError&) {
            return true;
        }
    })) << "the old node's link did not fail";
    click(window->read_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"CAN interface opened", "Configuration read successfully",
                                                           "Controller 128: " + halvex::testing::SIM_CONTROLLER_NAME,
                                                           "Configuration read successfully"}));
    expect_connected();

    // Every later stop passes the released wait at once.
    release.set_value();
    TearDown();
    old_rig->stop();
    EXPECT_TRUE(wait_until([] { return unfinished_stop_threads() == 0; }));
}

}  // namespace
}  // namespace halvex::app::test
