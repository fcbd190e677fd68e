/*
 * Drives the configuration window as a user would, by keys, mouse presses and resizes, and
 * compares the labels, widget states and records that come back with expected ones. Cases on the
 * WindowTest fixture get a shown window whose port and channel lists are read through lambdas, so
 * a test changes those vectors and then triggers a refresh. Cases that need another opener, or a
 * look at the window before its first paint, build one themselves. Commands, layout and closing
 * finish later than the call that starts them, so the tests wait before they look. A few cases
 * need no window and check sizes, directory lookup and voltage conversion.
 */
#include <chrono>
#include <stdexcept>
#include <string>

#include <QAbstractItemView>
#include <QDate>
#include <QScreen>
#include <QSignalSpy>

#include <qcustomplot.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/controls/port_picker.hpp"
#include "app/curve/curve_conversion.hpp"
#include "app/look/assets.hpp"
#include "app/look/window_styles.hpp"
#include "console/logger.hpp"
#include "core/version.hpp"
#include "settled_layout.hpp"
#include "support/failure_recorder.hpp"
#include "window_fixture.hpp"
#include "window_probe.hpp"

namespace halvex::app {
namespace {

using test::WindowTest;

// Keeps the list order and any duplicates, so comparing the result checks both along with the
// texts.
QStringList items_of(const QComboBox& picker) {
    QStringList items;
    for (int i = 0; i < picker.count(); ++i) {
        items << picker.itemText(i);
    }
    return items;
}

TEST(WindowSize, FullSizeOrEightyFivePercentOfASmallerScreen) {
    struct Case {
        QSize screen;
        QSize window;
    };
    // Fractions are cut off: 85 percent of 768 is 652.8 and gives 652. A 1280 by 1024 screen could
    // hold the full 1280 by 900, yet 1088 by 870 is expected, so the limit is 85 percent of the
    // screen and not the screen itself. For 1920 by 1080 that limit is 1632 by 918, so the full
    // size applies.
    const Case cases[] = {
        {{1920, 1080}, {1280, 900}}, {{1366, 768}, {1161, 652}}, {{1280, 1024}, {1088, 870}}, {{800, 600}, {680, 510}}};
    for (const Case& c : cases) {
        EXPECT_EQ(window_size_for_screen(c.screen), c.window) << c.screen.width() << "x" << c.screen.height();
    }
}

TEST_F(WindowTest, StartsDisconnectedWithEmptyDisabledPickers) {
    QWidget* root = window->window();
    EXPECT_EQ(root->windowTitle(), QString("Halvex v") + VERSION);
    // Taken from the screen the test runs on, so the check holds on small test screens too.
    const QSize expected = window_size_for_screen(QGuiApplication::primaryScreen()->size());
    EXPECT_EQ(root->minimumSize(), expected);
    EXPECT_EQ(root->size(), expected);
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        EXPECT_FALSE(window->picker(i)->isEnabled()) << i;
        // Index -1 is Qt's "nothing chosen": no setting is suggested before a configuration has
        // been shown.
        EXPECT_EQ(window->picker(i)->currentIndex(), -1) << i;
        EXPECT_FALSE(window->picker(i)->isEditable()) << i;
    }
    // The space after the last escape also ends it; a hex escape takes in every hex digit that
    // follows it directly.
    EXPECT_EQ(window->start_stop_button()->text(), QString::fromUtf8("\xE2\x96\xB6  START"));
    EXPECT_TRUE(window->start_stop_button()->isEnabled());
    EXPECT_EQ(window->read_button()->text(), QString::fromUtf8("\xE2\xAC\x87  READ"));
    EXPECT_EQ(window->write_button()->text(), QString::fromUtf8("\xE2\xAC\x86  WRITE"));
    EXPECT_FALSE(window->read_button()->isEnabled());
    EXPECT_FALSE(window->write_button()->isEnabled());
    EXPECT_EQ(window->status_label()->text(), QString::fromUtf8("\xE2\x97\x8F  Disconnected"));
    EXPECT_EQ(look_of(*window->status_label()), STATUS_DISCONNECTED_LOOK);
    EXPECT_EQ(window->status_label()->palette().color(QPalette::WindowText), QColor(190, 190, 190));
    EXPECT_FALSE(window->curve_frame()->is_enabled());
    EXPECT_EQ(window->curve_frame()->get_points(), initial_curve_points());
    EXPECT_FALSE(window->is_running());
    EXPECT_EQ(window->footer_label()->text(), QStringLiteral("\u00A9 %1 Halvex").arg(QDate::currentDate().year()));
}

TEST_F(WindowTest, PickersOfferTheirChoicesInOrder) {
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        // The expected texts come from the same definitions the window uses, so this checks that
        // all of them arrive in order, not how they are worded.
        QStringList expected;
        for (const PickerChoice& choice : picker_definitions()[i].choices) {
            expected << QString::fromStdString(choice.text);
        }
        EXPECT_EQ(items_of(*window->picker(i)), expected) << picker_definitions()[i].label;
    }
}

// Every member of every setting shown on screen comes back from the screen
// as the same record.
TEST_F(WindowTest, EveryMemberShownComesBackFromThePickersAsTheSameRecord) {
    // Every setting at its byte 0, the default curve.
    const protocol::MsgConfig base;
    // The index ties picker i to row i of the settings table, so both must list the settings in
    // the same order.
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        const protocol::SettingRow& setting = protocol::settings_table()[i];
        for (const protocol::SettingMember& member : setting.members) {
            protocol::MsgConfig record = base;
            // Stored into a fresh copy of the base, so that only one setting differs from it and a
            // failure points at that setting.
            setting.store(record, member.value);
            window->show_config(record);
            EXPECT_EQ(window->picker(i)->currentText().toStdString(), member.text);
            // The whole record is compared, so a member that disturbs some other setting on its
            // way through the screen fails as well.
            EXPECT_EQ(window->record_from_screen(), record) << setting.key << " " << member.name;
        }
    }
}

// The record takes the chosen item's value, not its text: an item showing
// another member's text still stands for its own member.
TEST_F(WindowTest, ThePickersValueReachesTheRecordEvenWhereTwoItemsShowTheSameText) {
    window->settings_panel()->set_pickers_state(PickerState::READONLY);
    window->show_config(protocol::MsgConfig());
    QComboBox& bldc = *window->picker(BLDC_1_PICKER);
    // The value is wrapped as an unsigned number to match the item data. findData gives -1 where
    // no item carries it, and the assertions below stop the test before that could be used as an
    // index.
    const int normal = bldc.findData(
        QVariant::fromValue(unsigned{protocol::value_of(protocol::ControlBldcSetting::ON_POLARITY_NORMAL)}));
    const int inverted = bldc.findData(
        QVariant::fromValue(unsigned{protocol::value_of(protocol::ControlBldcSetting::ON_POLARITY_INVERTED)}));
    ASSERT_GE(normal, 0);
    ASSERT_GE(inverted, 0);
    // From here on both items read the same, so a lookup by text could not tell them apart; only
    // the item data can.
    bldc.setItemText(normal, bldc.itemText(inverted));
    bldc.setCurrentIndex(normal);
    EXPECT_EQ(window->record_from_screen().control_bldc_1_setting, protocol::ControlBldcSetting::ON_POLARITY_NORMAL);
    bldc.setCurrentIndex(inverted);
    EXPECT_EQ(window->record_from_screen().control_bldc_1_setting, protocol::ControlBldcSetting::ON_POLARITY_INVERTED);
}

TEST_F(WindowTest, PortListFiltersLabelsAndPrefersTheLastCanAdapter) {
    struct Case {
        const char* name;
        std::vector<console::PortInfo> ports;
        QStringList labels;
        int selected;
    };
    // A description that ends in the port name in brackets loses that part but keeps the space
    // before it: "USB Serial Device (COM3)" becomes "USB Serial Device ", while "Modem" stays
    // whole. The last label holding "CAN" in capitals is preselected, so COM9 at index 2 wins over
    // the CANable at index 0. With no such label it is the first entry.
    const Case cases[] = {
        {"no ports", {}, {"N/A"}, 0},
        {"COM3 and a CAN adapter on COM7",
         {{"COM3", "USB Serial Device (COM3)"}, {"COM7", "USB-CAN adapter (COM7)"}},
         {"COM3  |  USB Serial Device ", "COM7  |  USB-CAN adapter "},
         1},
        {"of two CAN adapters the later",
         {{"COM4", "CANable (COM4)"}, {"COM3", "USB Serial Device (COM3)"}, {"COM9", "USB-CAN adapter (COM9)"}},
         {"COM4  |  CANable ", "COM3  |  USB Serial Device ", "COM9  |  USB-CAN adapter "},
         2},
        {"no CAN adapter: the first",
         {{"COM5", "Modem"}, {"COM6", "Bluetooth link"}},
         {"COM5  |  Modem", "COM6  |  Bluetooth link"},
         0},
        {"only ACM and COM devices",
         {{"/dev/ttyUSB0", "FT232R USB UART"}, {"/dev/ttyACM0", "USB-CAN adapter"}, {"/dev/ttyS0", "ttyS0"}},
         {"/dev/ttyACM0  |  USB-CAN adapter"},
         0},
        {"case-sensitive filter", {{"/dev/ttyacm1", "can"}, {"com2", "Can"}}, {"N/A"}, 0},
    };
    for (const Case& c : cases) {
        // One window serves all the cases, so leftovers from the case before would show up in the
        // labels. No case lists the port that was selected in the one before; keep it so when
        // adding cases, or a refresh that holds on to the earlier choice could hide the
        // preselection under test.
        ports = c.ports;
        window->update_ports_list();
        EXPECT_EQ(items_of(*window->port_picker()), c.labels) << c.name;
        EXPECT_EQ(window->port_picker()->currentIndex(), c.selected) << c.name;
    }
}

// The bus channels follow the serial ports, named by kind and channel, and
// never take the preselection from a serial port; "N/A" only when there is
// nothing at all.
TEST_F(WindowTest, PortListOffersTheBusChannelsAfterTheSerialPorts) {
    struct Case {
        const char* name;
        std::vector<console::PortInfo> ports;
        std::vector<can::BusChannelInfo> channels;
        QStringList labels;
        int selected;
    };
    // An empty description leaves the label at kind and channel, "socketcan can0"; otherwise the
    // separator and the description follow.
    const can::BusChannelInfo socketcan{"socketcan", "can0", ""};
    const can::BusChannelInfo virtualcan{"virtualcan", "can1", "Qt Virtual CAN bus"};
    const Case cases[] = {
        {"serial ports first",
         {{"COM3", "USB Serial Device (COM3)"}, {"COM7", "USB-CAN adapter (COM7)"}},
         {socketcan, virtualcan},
         {"COM3  |  USB Serial Device ", "COM7  |  USB-CAN adapter ", "socketcan can0",
          "virtualcan can1  |  Qt Virtual CAN bus"},
         1},
        {"a channel's CAN takes nothing from the first port",
         {{"COM5", "Modem"}},
         {{"peakcan", "usb0", "PCAN-USB"}},
         {"COM5  |  Modem", "peakcan usb0  |  PCAN-USB"},
         0},
        {"no serial port", {}, {socketcan}, {"socketcan can0"}, 0},
        {"nothing", {}, {}, {"N/A"}, 0},
    };
    for (const Case& c : cases) {
        // Both lists are set before the refresh because the window reads them through the
        // fixture's lambdas. As above, the entry selected in one case is absent from the next.
        ports = c.ports;
        bus_channels = c.channels;
        window->update_ports_list();
        EXPECT_EQ(items_of(*window->port_picker()), c.labels) << c.name;
        EXPECT_EQ(window->port_picker()->currentIndex(), c.selected) << c.name;
    }
}

// The serial ports are there as soon as the window is built; the bus
// channels, whose plugins take long to load, join them after the first
// paint, and the port chosen meanwhile stays chosen.
TEST(WindowStart, BusChannelsJoinThePortListAfterTheFirstPaint) {
    // Declared before the window, so it outlives the lambda that writes to it by reference.
    bool channels_listed = false;
    ConfigWindow window(
        [] {
            return std::vector<console::PortInfo>{{"COM3", "USB Serial Device (COM3)"},
                                                  {"COM7", "USB-CAN adapter (COM7)"}};
        },
        open_access_point,
        [&] {
            channels_listed = true;
            return std::vector<can::BusChannelInfo>{{"virtualcan", "can0", "Qt Virtual CAN bus"}};
        });
    PortPicker& picker = *window.port_picker();
    EXPECT_EQ(items_of(picker), (QStringList{"COM3  |  USB Serial Device ", "COM7  |  USB-CAN adapter "}));
    EXPECT_FALSE(channels_listed) << "the plugins were asked before the first paint";
    // COM7 is the preselected port, so choosing COM3 lets the last check tell a kept choice from a
    // fresh preselection.
    picker.setCurrentIndex(0);
    window.window()->show();
    // The wait also runs the event loop; without it neither the paint nor the work that follows it
    // would happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.count() == 3; }, 10000)) << "the channels never joined";
    EXPECT_EQ(picker.itemText(2), "virtualcan can0  |  Qt Virtual CAN bus");
    EXPECT_EQ(picker.current_channel(), "COM3");
}

// START opens the chosen entry's adapter kind and channel, as halvexctl's
// --interface and --channel do.
TEST_F(WindowTest, StartOpensTheKindAndChannelOfTheChosenEntry) {
    std::vector<std::pair<std::string, std::string>> opened;
    // Destroyed first, because the assignment below would otherwise build the second window while
    // the fixture's one still exists.
    window.reset();
    ports = {{"/dev/ttyACM0", "USB-CAN adapter (ttyACM0)"}};
    bus_channels = {{"virtualcan", "tcp://127.0.0.1:1/can0", "Qt Virtual CAN bus"}};
    // The opener notes what it was asked for and then throws, so no adapter is needed and each
    // command ends without a connection.
    window = std::make_unique<ConfigWindow>(
        [this] { return ports; },
        [&](const std::string& kind, const std::string& channel) -> std::shared_ptr<protocol::TestPointCan> {
            opened.emplace_back(kind, channel);
            throw std::runtime_error("no adapter here");
        },
        [this] { return bus_channels; });
    window->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    // The bus channel joins only after the first paint; before that there is no entry at index 1
    // to choose.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->port_picker()->count() == 2; }, 10000));
    // Runs with the preselected entry at index 0. A serial port has no kind of its own in the list
    // and is opened as "slcan".
    window->run_control(true);
    // The first command must have ended before the choice changes and the second one starts, so
    // that the two requests are recorded in order.
    ASSERT_TRUE(test::wait_for_command(*window));
    window->port_picker()->setCurrentIndex(1);
    window->run_control(true);
    ASSERT_TRUE(test::wait_for_command(*window));
    const std::vector<std::pair<std::string, std::string>> expected{{"slcan", "/dev/ttyACM0"},
                                                                    {"virtualcan", "tcp://127.0.0.1:1/can0"}};
    EXPECT_EQ(opened, expected);
    EXPECT_FALSE(window->is_running());
}

// A command that fails in a way nobody foresaw still ends: the failure goes
// to the process-wide hook, the window is disconnected and not busy.
TEST_F(WindowTest, AFailureInACommandGoesToTheFailureHookAndEndsTheCommand) {
    // Set up before the command starts, since the failure arises on another thread, the one
    // recorded as "device".
    halvex::testing::FailureRecorder failures;
    // The opener throws an int, which no handler for std::exception catches. That makes it an
    // unforeseen failure, unlike the runtime_error in the test above.
    window = std::make_unique<ConfigWindow>(
        [this] { return ports; },
        [](const std::string&, const std::string&) -> std::shared_ptr<protocol::TestPointCan> { throw 42; },
        [this] { return bus_channels; });
    window->run_control(true);
    ASSERT_TRUE(test::wait_for_command(*window));
    EXPECT_EQ(failures.count(), 1U);
    EXPECT_EQ(failures.first_thread(), "device");
    EXPECT_FALSE(window->is_running());
    EXPECT_TRUE(window->start_stop_button()->isEnabled());
    EXPECT_EQ(window->window()->cursor().shape(), Qt::ArrowCursor);
}

// Opens the port list by a mouse press, as the user does, and closes it with
// Escape, which chooses nothing.
void open_and_escape(QComboBox& picker) {
    // The press alone opens the list, so no release is sent. A failed ASSERT in this helper leaves
    // only the helper; the calling test goes on.
    QTest::mousePress(&picker, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.view()->isVisible(); }, 5000)) << "the list did not open";
    // The key goes to the list's view and not to the picker, because an open popup is what
    // receives the keyboard.
    QTest::keyClick(picker.view(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.view()->isVisible(); }, 5000)) << "Escape left the list open";
}

// A refresh keeps the user's port while it is there, even where another
// port's label holds "CAN"; the preferred one again only once it went away.
TEST_F(WindowTest, OpeningThePortListRefreshesItAndKeepsTheUsersChoice) {
    ports = {{"COM3", "USB Serial Device (COM3)"}, {"COM7", "USB-CAN adapter (COM7)"}};
    window->update_ports_list();
    PortPicker& picker = *window->port_picker();
    // The refresh preselected COM7, so COM3 here is a choice only the user can have made.
    choose(picker, "COM3  |  USB Serial Device ");
    // The new port is last and its label holds "CAN", so a fresh preselection would pick it; the
    // checks below expect COM3 all the same.
    ports.push_back({"COM8", "Other CAN device (COM8)"});
    open_and_escape(picker);
    EXPECT_EQ(items_of(picker),
              (QStringList{"COM3  |  USB Serial Device ", "COM7  |  USB-CAN adapter ", "COM8  |  Other CAN device "}));
    EXPECT_EQ(picker.currentText(), "COM3  |  USB Serial Device ");
    EXPECT_EQ(picker.current_channel(), "COM3");

    ports.erase(ports.begin());  // COM3 unplugged
    open_and_escape(picker);
    // With the chosen port gone the preselection applies again: COM7 and COM8 both hold "CAN", and
    // the later one wins.
    EXPECT_EQ(picker.currentText(), "COM8  |  Other CAN device ");
    // The choice also follows a port whose description changed.
    choose(picker, "COM7  |  USB-CAN adapter ");
    // After the erase above, index 0 is COM7. Its label changes while its channel does not, so a
    // choice remembered by label would be lost here.
    ports[0].description = "USB-CAN adapter, renamed (COM7)";
    open_and_escape(picker);
    EXPECT_EQ(picker.currentText(), "COM7  |  USB-CAN adapter, renamed ");
}

TEST_F(WindowTest, WhileConnectedThePortListStays) {
    ports = {{"COM3", "USB Serial Device (COM3)"}};
    window->update_ports_list();
    // Only the controller's flag is set; there is no connection behind it.
    ConfigWindowProbe::set_running(*window, true);
    ports = {{"COM7", "USB-CAN adapter (COM7)"}};
    // The press would normally refresh the list. The port source now offers COM7 alone, so COM3 in
    // the check below proves that no refresh took place.
    QTest::mousePress(window->port_picker(), Qt::LeftButton);
    window->port_picker()->hidePopup();
    EXPECT_EQ(items_of(*window->port_picker()), QStringList{"COM3  |  USB Serial Device "});
    // Cleared before the fixture destroys the window, so that its teardown does not meet a
    // connection that never existed.
    ConfigWindowProbe::set_running(*window, false);
}

TEST_F(WindowTest, BusyStateShowsTheBusyCursorAndDisablesStart) {
    // Calls the busy switch directly, without a command, so both directions can be checked with no
    // timing involved.
    window->on_wait(true);
    EXPECT_EQ(window->window()->cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(window->start_stop_button()->isEnabled());
    window->on_wait(false);
    EXPECT_EQ(window->window()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(window->start_stop_button()->isEnabled());
}

// The STOP symbol comes from another font than the START one; the window
// must not shift when the button changes between them.
TEST_F(WindowTest, StartStopKeepsItsHeightInBothStates) {
    QPushButton* button = window->start_stop_button();
    // A window narrower than the Control row's one line wraps it once the
    // layout has settled after the first show.
    test::wait_for_settled_layout(*window->window());
    const int start_height = button->height();
    // Measured in the window's coordinates: a picker lies outside the button's row, so its
    // position shows whether a height change there pushed other content.
    const int control_top = window->picker(0)->mapTo(window->window(), QPoint(0, 0)).y();
    button->setText(QString::fromUtf8("\xE2\x8F\xB9  STOP"));
    // Lets the event loop handle the layout request that the new text posts; measured at once, the
    // old geometry would pass in any case.
    QTest::qWait(20);
    EXPECT_EQ(button->height(), start_height);
    // The hint is checked besides the height, as it is what later layout passes work from.
    EXPECT_EQ(button->sizeHint().height(), start_height);
    EXPECT_EQ(window->picker(0)->mapTo(window->window(), QPoint(0, 0)).y(), control_top);
    EXPECT_EQ(window->read_button()->height(), start_height);
    button->setText(QString::fromUtf8("\xE2\x96\xB6  START"));
}

TEST_F(WindowTest, ActionButtonsFollowTheirState) {
    window->control_group()->set_action_buttons_state(true);
    EXPECT_TRUE(window->read_button()->isEnabled());
    EXPECT_TRUE(window->write_button()->isEnabled());
    window->control_group()->set_action_buttons_state(false);
    EXPECT_FALSE(window->read_button()->isEnabled());
    EXPECT_FALSE(window->write_button()->isEnabled());
}

TEST_F(WindowTest, ControlInputPickerEnablesTheEditorOnlyForTheVoltageSensor) {
    // The pickers start disabled and would ignore the arrow keys that choose() sends; in this
    // state, despite its name, the choice can be changed.
    window->settings_panel()->set_pickers_state(PickerState::READONLY);
    QComboBox& input = *window->picker(CONTROL_INPUT_PICKER);
    choose(input, "0-5V sensor");
    EXPECT_TRUE(window->curve_frame()->is_enabled());
    choose(input, "PWM Input (20-150Hz)");
    EXPECT_FALSE(window->curve_frame()->is_enabled());
    EXPECT_EQ(window->curve_frame()->fig->axisRect()->backgroundBrush().color(), QColor("#2a2a2a"));
    choose(input, "0-5V sensor");
    EXPECT_TRUE(window->curve_frame()->is_enabled());
    // A second input besides PWM, to show that the editor is tied to the voltage sensor and not
    // merely switched off by PWM.
    choose(input, "GM temp sensor");
    EXPECT_FALSE(window->curve_frame()->is_enabled());
}

TEST_F(WindowTest, LogPaneShowsTheWindowLoggerAndTheNeighboursWarnings) {
    auto logger = console::window_logger();
    HALVEX_LOG_INFO(logger, "window record");
    // Sent to the access point's own logger at info level, which the pane must leave out, whereas
    // the warning from the "j1939" logger below must appear.
    SPDLOG_LOGGER_CALL(spdlog::get(console::ACCESS_POINT_LOGGER_NAME), spdlog::level::info, "access point record");
    spdlog::get("j1939")->warn("Address 176 lost to a node with a lower NAME; cannot claim");
    const QString shown = window->log_frame()->text_view()->toPlainText();
    // The trailing space belongs to the expected text: the pane puts one after the message.
    EXPECT_TRUE(shown.contains("window record "));
    EXPECT_FALSE(shown.contains("access point record"));
    EXPECT_TRUE(shown.contains("Address 176 lost to a node with a lower NAME; cannot claim "));
    // The pane is attached to the logger as a sink. The logger outlives the window, so a pane left
    // attached would still be handed records after its window is gone.
    const std::size_t sinks_with_pane = logger->sinks().size();
    window.reset();
    EXPECT_EQ(logger->sinks().size(), sinks_with_pane - 1);
}

// The window goes for good; its owner destroys it once show() has returned.
TEST_F(WindowTest, ClosingLogsQuitAndClosesTheWindowForGood) {
    // Keeps the latest 20 records, which is enough to find the last one written during closing.
    auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(20);
    auto logger = console::window_logger();
    logger->sinks().push_back(records);
    // Counted with the recorder already added, so the expected drop of one stands for the pane
    // alone.
    const std::size_t sinks_with_pane = logger->sinks().size();
    // Attached before close(), since a spy counts only the signals sent after it was created.
    QSignalSpy closed(window.get(), &ConfigWindow::closed);
    window->close();
    // Closing is not complete when close() returns, so the state is awaited with the event loop
    // running.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->is_closed(); }, 10000));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window->isVisible());
    // The pane no longer takes records.
    EXPECT_EQ(logger->sinks().size(), sinks_with_pane - 1);
    // A second request finds it closed already.
    window->close();
    // Gives a second closed signal time to arrive; without the pause the count would be checked
    // too early to catch one.
    QTest::qWait(20);
    EXPECT_EQ(closed.count(), 1);
    const auto lines = records->last_raw();
    ASSERT_FALSE(lines.empty());
    // The payload is a view without a guaranteed terminating zero, so the string is built from
    // pointer and length.
    EXPECT_EQ(std::string(lines.back().payload.data(), lines.back().payload.size()), "Quit");
    // The logger is shared by the whole process, so the recorder is removed to keep later tests'
    // records and sink counts apart from this one.
    std::erase(logger->sinks(), records);
}

TEST_F(WindowTest, LogoIsShrunkToFitItsBox) {
    if (!std::filesystem::exists(logo_path())) {
        GTEST_SKIP() << "no logo beside the program";
    }
    LogoView* logo = window->logo_view();
    ASSERT_NE(logo, nullptr);
    // Tall enough for the whole logo; the test screen itself is smaller.
    window->window()->resize(1280, 900);
    // The drawn size follows the layout, which settles only after the resize has been processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logo->drawn_size().height() == 120; }, 10000));
    logo->repaint();
    const QSize size = logo->drawn_size();
    EXPECT_LE(size.width(), 480);
    // A logo shrunk to fit its box of 480 by 120 touches at least one of the two limits; which one
    // depends on its aspect ratio.
    EXPECT_TRUE(size.width() == 480 || size.height() == 120);
    // Drawn from a bitmap of the screen's own pixels.
    EXPECT_EQ(logo->drawn_pixels(), size * logo->devicePixelRatio());
    // Lower: the logo gives way, shrunk from the source, aspect kept.
    window->window()->resize(1280, 780);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logo->drawn_size().height() < 120; }, 10000));
    logo->repaint();
    EXPECT_LT(logo->drawn_pixels().width(), 480);
    EXPECT_EQ(logo->drawn_pixels(), logo->drawn_size() * logo->devicePixelRatio());
    // The logo is four times as wide as high. Rounding the height by one pixel shifts the width by
    // four, hence the tolerance: a height of 100 allows widths from 396 to 404.
    EXPECT_NEAR(logo->drawn_size().width(), 4 * logo->drawn_size().height(), 4);
}

TEST(Assets, MissingDirectoriesFallBackToTheFirstPlace) {
    // Where no candidate exists the first one is returned anyway, so the caller gets a path to
    // work with and must not take it as proof that the directory is there.
    EXPECT_EQ(first_existing_dir({"/nonexistent/a", "/nonexistent/b"}), std::filesystem::path("/nonexistent/a"));
    EXPECT_EQ(first_existing_dir({"/nonexistent/a", "/tmp"}), std::filesystem::path("/tmp"));
}

TEST(CurveConversion, DeviceMillivoltsShowAtTenMillivoltResolution) {
    struct Case {
        std::uint32_t device_mv;
        double shown_v;
        std::uint32_t written_mv;
    };
    // The values 625, 125 and 375 lie exactly halfway between two steps and go to the even digit:
    // 0.625 V shows as 0.62 and 0.375 V as 0.38. Rounding halves up would give 0.63 and 0.13
    // instead.
    const Case cases[] = {{1250, 1.25, 1250}, {2010, 2.01, 2010}, {1234, 1.23, 1230}, {625, 0.62, 620},
                          {125, 0.12, 120},   {375, 0.38, 380},   {5000, 5.0, 5000}};
    for (const Case& c : cases) {
        const CurvePoints shown =
            convert_char_to_curve_points(protocol::ControlAnalogInCharacteristic({{c.device_mv, 40}}));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], (CurvePoint{c.shown_v, 40.0})) << c.device_mv;
        // Converts what is shown, not what the device sent, so the finer digits are lost for good:
        // 1234 mV shows as 1.23 V and is written back as 1230 mV.
        const auto written = convert_curve_points_to_char(shown);
        EXPECT_EQ(written.points.at(0).v_in_mv, c.written_mv) << c.device_mv;
        EXPECT_EQ(written.points.at(0).fan_power_percent, 40u);
    }
    // In binary floating point 0.15 - 0.05 comes out just below 0.1. Cutting off the fraction of
    // the millivolts could yield 99, so the conversion has to round to reach 100.
    const auto neighbour = convert_curve_points_to_char({{0.15 - 0.05, 0.0}, {2.5, 50.0}});
    EXPECT_EQ(neighbour.points.at(0).v_in_mv, 100u);
    EXPECT_EQ(neighbour.points.at(1).v_in_mv, 2500u);
}

}  // namespace
}  // namespace halvex::app
