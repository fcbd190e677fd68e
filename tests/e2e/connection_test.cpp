// START, STOP, the disconnect procedure and closing, against the simulated
// controller.
#include <QComboBox>
#include <QTest>

#include "app/controls/port_picker.hpp"
#include "app/curve/curve_frame.hpp"
#include "app/look/window_styles.hpp"
#include "app/window_fixture.hpp"
#include "can/blocking_open_bus.hpp"
#include "e2e/rig_fixture.hpp"
#include "support/heard_nodes_line.hpp"

namespace halvex::app::test {
namespace {

using sim::Fault;

using ConnectionTest = RigTest;

// Takes the window through START, STOP, a lost adapter and closing, and checks the log, the
// pickers, the port list and the connected state after each. connect_window does the whole way to
// a connected window; tests that expect START to fail, or that need their own ports, go step by
// step with start_rig, open_window and a click. The rig comes first because it supplies the port
// the window lists: without it the picker shows "N/A". Losing the adapter involves no click, so
// those tests poll with wait_until.
TEST_F(ConnectionTest, StartReadsTheConfigurationAndShowsIt) {
    connect_window();
    expect_connected();
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"CAN interface opened", "Configuration read successfully",
                                                           "Controller 128: " + halvex::testing::SIM_CONTROLLER_NAME}));
    // One text for each picker, in the order of the picker indices. The loop runs to PICKER_COUNT,
    // so a new picker needs its text here as well.
    const char* expected[] = {
        "BLDC",           "0-5V sensor", "120 ~ 170 [\u00B0F]", "20 [A]", "On \xE2\x80\x93 Normal", "Off",
        "Drive Positive", "Normal"};
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        EXPECT_EQ(picker_text(i), QString::fromUtf8(expected[i])) << "picker " << i;
        EXPECT_EQ(look_of(*window->picker(i)), PICKER_LOOK);
    }
    const CurvePoints expected_curve{{0.0, 0.0}, {1.25, 25.0}, {2.5, 50.0}, {3.75, 75.0}, {5.0, 100.0}};
    EXPECT_EQ(window->curve_frame()->get_points(), expected_curve);
    EXPECT_FALSE(window->is_config_dirty());
    EXPECT_EQ(look_of(*window->write_button()), ACTION_BUTTON_LOOK);

    // The request on the wire: PGN 59904 to 128 from 176, asking for 0x1FF01.
    bool request_seen = false;
    for (const auto& frame : simulator->frames_from_host()) {
        // In the identifier 0x18EA80B0, EA is the request group, 80 the destination 128 and B0 the
        // source 176. The three data bytes carry the wanted group with its lowest byte first, so
        // 01 FF 01 reads as 0x01FF01. The |= keeps a match once it is found, whatever frames
        // follow.
        request_seen |= frame.id == 0x18EA80B0U && frame.dlc == 3 && frame.data[0] == 0x01 && frame.data[1] == 0xFF &&
                        frame.data[2] == 0x01;
    }
    EXPECT_TRUE(request_seen);
}

TEST_F(ConnectionTest, StartAnsweredByConnectionTransferConnectsToo) {
    sim::Options options;
    // In this kind of transfer the receiver has to grant the data with clear-to-send messages, so
    // START succeeds only if the host plays its part in the exchange.
    options.answer_transport = sim::AnswerTransport::RTS_CTS;
    connect_window(options);
    expect_connected();
}

TEST_F(ConnectionTest, StartAmidUnrelatedTrafficFindsTheAnswerAndLogsWhatItLookedAt) {
    sim::Options options;
    options.fault = Fault::FLOOD;
    connect_window(options);
    expect_connected();
    // Every message looked at goes to the console at DEBUG, other groups included.
    const auto received = log.starting_with("CAN RX: CanMessage(timestamp=");
    // Stops the test on an empty list, since front() below needs an element.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().level, spdlog::level::debug);
    EXPECT_TRUE(std::any_of(received.begin(), received.end(), [](const LogLine& line) {
        return line.text.find("pgn=0x1ff01, data=73a6") != std::string::npos;
    }));
    // READ has to pick its answer out of the same traffic, not only START.
    click(window->read_button());
    EXPECT_EQ(log.shown_texts().back(), "Configuration read successfully");
}

TEST_F(ConnectionTest, StartWithoutPortsLogsTheReasonAndStaysDisconnected) {
    // No start_rig here, so there is no port to list and the picker holds "N/A", which START then
    // tries to open.
    open_window();
    ASSERT_EQ(window->port_picker()->currentText(), "N/A");
    click(window->start_stop_button());
    const auto failures = log.starting_with("Cannot open CAN interface: ");
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0].level, spdlog::level::err);
    // The reason comes from a lower layer, so only its presence is checked: the line must be
    // longer than its prefix.
    EXPECT_GT(failures[0].text.size(), std::string("Cannot open CAN interface: ").size()) << "no reason given";
    EXPECT_FALSE(log.contains("CAN interface opened"));
    expect_disconnected();
}

TEST_F(ConnectionTest, StartWhoseAdapterNeverOpensLogsTheWaitAndStaysDisconnected) {
    // The 300 ms given here are the 0.3 s in the expected message.
    can::test::register_blocking_kind("never-opens", std::chrono::milliseconds(300));
    start_rig();
    // Ignores its first argument and opens the blocking kind on the channel the window asked for,
    // so the message still names the rig's port.
    open_window(
        [](const std::string&, const std::string& channel) { return open_access_point("never-opens", channel); });
    click(window->start_stop_button());
    EXPECT_EQ(log.count("Cannot open CAN interface: The test bus on '" + paths.link +
                        "' did not open within 0.3 s: it was still opening the test device."),
              1U);
    EXPECT_FALSE(log.contains("CAN interface opened"));
    expect_disconnected();
    // START again gives up again, the same way.
    click(window->start_stop_button());
    // The log was not marked in between, so the two lines are one from each START.
    EXPECT_EQ(log.starting_with("Cannot open CAN interface: The test bus").size(), 2U);
    expect_disconnected();
}

TEST_F(ConnectionTest, StartAgainstAnAddressHolderWithAWinningNameTimesOut) {
    sim::Options options;
    // In a J1939 address claim the lower NAME wins. Against a holder that wins, the host never
    // gets its address, and START gives up after 2 s.
    options.fault = Fault::COMPETITOR;
    start_rig(options);
    open_window();
    click(window->start_stop_button());
    EXPECT_EQ(log.count("Cannot open CAN interface: [" + paths.link + "] Host failed to claim address within 2s."), 1U);
    expect_disconnected();
}

struct FailedStart {
    Fault fault;
    // What the log shows after "CAN interface opened"; a text ending in ": "
    // is a prefix of a line that goes on with a lower layer's reason.
    std::vector<std::string> lines;
};

// Compares line by line and in order. "CAN interface opened" must be equal in full, while "Failed
// to parse response (FW version mismatch?): " accepts a line that begins with it and goes on. The
// bare prefix with no reason after it does not match.
bool matches(const std::vector<std::string>& texts, const std::vector<std::string>& expected) {
    if (texts.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& want = expected[i];
        // The size is checked first, because size() - 2 would wrap around for a text shorter than
        // two characters.
        const bool prefix = want.size() >= 2 && want.compare(want.size() - 2, 2, ": ") == 0;
        if (prefix ? texts[i].rfind(want, 0) != 0 || texts[i].size() == want.size() : texts[i] != want) {
            return false;
        }
    }
    return true;
}

TEST_F(ConnectionTest, StartWithoutAUsableAnswerDisconnectsAndRefreshesThePorts) {
    // The # stands where with_frame_counts_hidden removes the number of frames, which may differ
    // from run to run.
    const std::string UNREADABLE = "Heard on the bus: 128 (" + halvex::testing::SIM_CONTROLLER_NAME +
                                   ", # frames); 128 answered, but the answer could not be read";
    // An answer that cannot be parsed ends as silence does, in a disconnect. It differs by the
    // parse failure logged first and by the line saying that 128 did answer.
    const FailedStart cases[] = {
        {Fault::SILENT,
         {"CAN interface opened", "No response from CAN target, disconnecting", halvex::testing::CONTROLLER_HEARD_ONLY,
          "CAN device disconnected"}},
        {Fault::BAD_MOTOR,
         {"CAN interface opened", "Failed to parse response (FW version mismatch?): ",
          "No response from CAN target, disconnecting", UNREADABLE, "CAN device disconnected"}},
        {Fault::SHORT_ANSWER,
         {"CAN interface opened", "Failed to parse response (FW version mismatch?): ",
          "No response from CAN target, disconnecting", UNREADABLE, "CAN device disconnected"}},
    };
    for (const FailedStart& c : cases) {
        SCOPED_TRACE(sim::fault_name(c.fault));
        // One log serves all rows, so each pass marks it to leave out the lines of the row before.
        log.mark();
        sim::Options options;
        options.fault = c.fault;
        start_rig(options);
        open_window();
        // Counted once the window is open, so that only listings made from START on can raise the
        // number.
        const int lists_before = port_list_calls;
        click(window->start_stop_button());
        const auto texts = log.shown_texts();
        EXPECT_TRUE(matches(halvex::testing::with_frame_counts_hidden(texts), c.lines))
            << ::testing::PrintToString(texts);
        EXPECT_GT(port_list_calls, lists_before) << "port list not refreshed";
        expect_disconnected();
        TearDown();
    }
}

TEST_F(ConnectionTest, AnUndecodableMotorTypeIsNamedInTheLog) {
    sim::Options options;
    options.fault = Fault::BAD_MOTOR;
    start_rig(options);
    open_window();
    click(window->start_stop_button());
    const auto failures = log.starting_with("Failed to parse response (FW version mismatch?): ");
    ASSERT_EQ(failures.size(), 1U);
    // Neither the 7 nor the type's name occurs in the prefix searched for above, so both must come
    // from the reason.
    EXPECT_NE(failures[0].text.find('7'), std::string::npos) << failures[0].text;
    EXPECT_NE(failures[0].text.find("ControlMotorType"), std::string::npos) << failures[0].text;
}

TEST_F(ConnectionTest, StartAnsweredBusyConnectsAndShowsTheAnswer) {
    sim::Options options;
    options.fault = Fault::BUSY;
    connect_window(options);
    expect_connected();
    EXPECT_EQ(picker_text(MOTOR_TYPE_PICKER), "BLDC");
    // START takes a busy answer without a word about it, whereas READ logs that the device is
    // busy.
    EXPECT_EQ(log.starting_with("The device is busy").size(), 0U);
}

TEST_F(ConnectionTest, UnpluggingWhileIdleDisconnectsWithoutAClick) {
    connect_window();
    const int lists_before = port_list_calls;
    simulator->unplug();
    // Nothing is clicked: the window has to notice the loss by itself while its events are being
    // handled.
    ASSERT_TRUE(wait_until([this] { return !window->is_running(); }));
    EXPECT_EQ(log.count("CAN device disconnected"), 1U);
    EXPECT_GT(port_list_calls, lists_before);
    expect_disconnected();
    // Losing the link is not a change of the configuration, so the screen stays clean.
    EXPECT_FALSE(window->is_config_dirty());
}

// A disconnect refreshes the port list but keeps the user's port, though a
// later port's label holds "CAN" too: the next START opens what they chose.
TEST_F(ConnectionTest, ADisconnectKeepsThePortTheUserChose) {
    start_rig();
    // Added before the window opens, so that its first listing already holds both ports.
    ports.push_back({"/dev/ttyACM-other", "Other CAN adapter (ttyACM-other)"});
    open_window();
    PortPicker& picker = *window->port_picker();
    // The window itself picks the later port, so the choice below really differs from what a fresh
    // selection would give.
    ASSERT_EQ(picker.current_channel(), "/dev/ttyACM-other");
    choose_by_keys(picker, QString::fromStdString(paths.link + "  |  Simulated CAN adapter "));
    click(window->start_stop_button());
    ASSERT_TRUE(window->is_running());
    const int lists_before = port_list_calls;
    simulator->unplug();
    ASSERT_TRUE(wait_until([this] { return !window->is_running(); }));
    // Without a refresh the last check would prove nothing, as the picker would never have been
    // filled again.
    ASSERT_GT(port_list_calls, lists_before);
    EXPECT_EQ(picker.current_channel(), paths.link);
}

TEST_F(ConnectionTest, UnpluggingSoonAfterStartDisconnects) {
    sim::Options options;
    options.fault = Fault::UNPLUG_AFTER_REQUEST;
    // The delay lets START read the configuration first, so the window is connected before the
    // adapter goes.
    options.unplug_delay = std::chrono::milliseconds(600);
    connect_window(options);
    ASSERT_TRUE(wait_until([this] { return !window->is_running(); }));
    EXPECT_EQ(log.count("CAN device disconnected"), 1U);
    expect_disconnected();
}

TEST_F(ConnectionTest, StopClosesAndKeepsTheChangeLooks) {
    connect_window();
    choose(FUSE_PICKER, "30 [A]");
    ASSERT_TRUE(window->is_config_dirty());
    // The same button stops a running connection, so this click is STOP and the one further down
    // is START.
    click(window->start_stop_button());
    EXPECT_EQ(log.shown_texts().back(), "CAN interface closed");
    expect_disconnected();
    // The change was never sent, so it still shows as one after STOP, and the user's 30 [A] stays
    // on the screen.
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), CHANGED_PICKER_LOOK);
    EXPECT_EQ(look_of(*window->write_button()), CHANGED_ACTION_BUTTON_LOOK);
    EXPECT_EQ(picker_text(FUSE_PICKER), "30 [A]");

    // A second START reads again and clears the looks.
    click(window->start_stop_button());
    expect_connected();
    EXPECT_EQ(picker_text(FUSE_PICKER), "20 [A]");
    EXPECT_FALSE(window->is_config_dirty());
}

TEST_F(ConnectionTest, ClosingWhileConnectedLogsQuitAndClosesTheInterface) {
    connect_window();
    log.mark();
    window->close();
    // Closing while connected need not be finished when close() returns, so the test waits for
    // is_closed before it reads the log.
    ASSERT_TRUE(wait_until([this] { return window->is_closed(); }));
    // The order counts: "Quit" is logged before the interface is closed.
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"Quit", "CAN interface closed"}));
    EXPECT_FALSE(window->is_running());
}

}  // namespace
}  // namespace halvex::app::test
