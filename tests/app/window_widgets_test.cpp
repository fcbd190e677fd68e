// The window's own widgets on their own: what they report and what they
// show when told. What the reports lead to is the window's, tested with it.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/controls/control_group.hpp"
#include "app/controls/port_picker.hpp"
#include "app/controls/settings_panel.hpp"
#include "app/look/window_styles.hpp"
#include "app/look/window_texts.hpp"

namespace halvex::app {
namespace {

// Takes the first argument of each recorded signal, in the order in which they were sent.
std::vector<std::size_t> reported_indexes(const QSignalSpy& spy) {
    std::vector<std::size_t> indexes;
    for (const QList<QVariant>& arguments : spy) {
        indexes.push_back(arguments.at(0).value<std::size_t>());
    }
    return indexes;
}

class SettingsPanelTest : public ::testing::Test {
protected:
    // The pickers are enabled before the panel is shown, since key presses reach only a picker
    // that is enabled and on screen.
    void SetUp() override {
        panel.set_pickers_state(PickerState::READONLY);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    // The panel has no parent, so the fixture alone owns it and each test starts with a new one.
    SettingsPanel panel{nullptr};
};

// The control input's hook and the change tracking run on every write of a
// value, so that a value shown again still counts: by the user, by the
// program, and by the program keeping the value.
TEST_F(SettingsPanelTest, ReportsEveryWriteWithItsPickersIndex) {
    struct Case {
        const char* name;
        std::function<void(SettingsPanel&)> write;
    };
    // The order matters: the first case sets the byte 3, the second sets it again without a
    // change, and the third moves on from there by key.
    const std::vector<Case> cases{
        {"program, new value", [](SettingsPanel& p) { p.set_value(FUSE_PICKER, 3); }},
        {"program, same value", [](SettingsPanel& p) { p.set_value(FUSE_PICKER, 3); }},
        {"user, arrow key", [](SettingsPanel& p) { QTest::keyClick(p.picker(FUSE_PICKER), Qt::Key_Down); }},
    };
    // Focus is set once for all cases; the arrow key in the last one is meant for this picker.
    panel.picker(FUSE_PICKER)->setFocus();
    for (const Case& c : cases) {
        // A new spy for each case sees the reports of that write alone.
        QSignalSpy spy(&panel, &SettingsPanel::value_written);
        c.write(panel);
        const std::vector<std::size_t> indexes = reported_indexes(spy);
        ASSERT_FALSE(indexes.empty()) << c.name;
        // Each report must name the fuse picker, but their number is left open, since one write
        // may be reported more than once.
        EXPECT_EQ(static_cast<std::size_t>(std::count(indexes.begin(), indexes.end(), FUSE_PICKER)), indexes.size())
            << c.name;
    }
}

// Each item carries its byte: what is set is what is read, whatever the text.
TEST_F(SettingsPanelTest, ValuesAreTheChosenItemsBytes) {
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        // Before anything is set a picker has no value, which is told apart from a byte of 0.
        EXPECT_EQ(panel.value(i), std::nullopt) << i;
        for (const PickerChoice& choice : picker_definitions()[i].choices) {
            panel.set_value(i, choice.value);
            EXPECT_EQ(panel.value(i), choice.value) << choice.text;
            EXPECT_EQ(panel.texts().at(i).toStdString(), choice.text);
        }
    }
    // No motor type carries this byte. The picker then shows nothing, instead of keeping the last
    // choice from the loop above, which would pass for the value just set.
    panel.set_value(MOTOR_TYPE_PICKER, 0xEE);
    EXPECT_EQ(panel.value(MOTOR_TYPE_PICKER), std::nullopt);
    EXPECT_EQ(panel.texts().at(MOTOR_TYPE_PICKER), QString());
}

// The border shows the change; the description tells it to a screen reader.
TEST_F(SettingsPanelTest, ChangedLookIsPerPickerAndClearedForAll) {
    panel.set_changed(FUSE_PICKER, true, QStringLiteral("20 [A]"));
    panel.set_changed(RELAY_PICKER, true, QStringLiteral("Drive Positive"));
    panel.set_changed(RELAY_PICKER, false, QStringLiteral("Drive Positive"));
    EXPECT_EQ(look_of(*panel.picker(FUSE_PICKER)), CHANGED_PICKER_LOOK);
    EXPECT_EQ(panel.picker(FUSE_PICKER)->accessibleDescription(),
              QStringLiteral("changed; the controller holds 20 [A]"));
    EXPECT_EQ(look_of(*panel.picker(RELAY_PICKER)), PICKER_LOOK);
    EXPECT_EQ(panel.picker(RELAY_PICKER)->accessibleDescription(), QString());
    panel.clear_changed();
    EXPECT_EQ(look_of(*panel.picker(FUSE_PICKER)), PICKER_LOOK);
    EXPECT_EQ(panel.picker(FUSE_PICKER)->accessibleDescription(), QString());
}

TEST_F(SettingsPanelTest, StateGoesToAllEightPickers) {
    // Disabling comes first because the fixture has already enabled the pickers, so both
    // directions are seen to take effect.
    panel.set_pickers_state(PickerState::DISABLED);
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        EXPECT_FALSE(panel.picker(i)->isEnabled()) << i;
    }
    panel.set_pickers_state(PickerState::READONLY);
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        EXPECT_TRUE(panel.picker(i)->isEnabled()) << i;
        EXPECT_FALSE(panel.picker(i)->isEditable()) << i;
    }
}

class ControlGroupTest : public ::testing::Test {
protected:
    // Mouse clicks and the popup need a group that is really on screen, so each test begins by
    // waiting for it.
    void SetUp() override {
        group.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
    }

    ControlGroup group{nullptr};
};

// Each press reaches the window as its own report, and only once.
TEST_F(ControlGroupTest, EachButtonReportsItsPress) {
    using Signal = void (ControlGroup::*)();
    // Each button is paired with the signal it should send, so one loop can check all three.
    const std::vector<std::pair<QPushButton*, Signal>> buttons{
        {group.start_stop_button(), &ControlGroup::start_stop_clicked},
        {group.read_button(), &ControlGroup::read_clicked},
        {group.write_button(), &ControlGroup::write_clicked},
    };
    // Read and write start disabled, and a disabled button sends no click.
    group.set_action_buttons_state(true);
    for (const auto& [button, signal] : buttons) {
        QSignalSpy pressed(&group, signal);
        // The three spies together must count one report. As the expected signal is among them and
        // counted once, the other two must have stayed silent.
        QSignalSpy start_stop(&group, &ControlGroup::start_stop_clicked);
        QSignalSpy read(&group, &ControlGroup::read_clicked);
        QSignalSpy write(&group, &ControlGroup::write_clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(pressed.count(), 1) << button->accessibleName().toStdString();
        EXPECT_EQ(start_stop.count() + read.count() + write.count(), 1) << button->accessibleName().toStdString();
    }
}

TEST_F(ControlGroupTest, ReadAndWriteStartDisabledAndFollowTheirState) {
    EXPECT_FALSE(group.read_button()->isEnabled());
    EXPECT_FALSE(group.write_button()->isEnabled());
    EXPECT_TRUE(group.start_stop_button()->isEnabled());
    group.set_action_buttons_state(true);
    EXPECT_TRUE(group.read_button()->isEnabled());
    EXPECT_TRUE(group.write_button()->isEnabled());
    // START/STOP has a switch of its own, apart from the one for read and write.
    group.set_start_stop_enabled(false);
    EXPECT_FALSE(group.start_stop_button()->isEnabled());
}

TEST_F(ControlGroupTest, RunningLookSwitchesButtonAndFixesThePort) {
    // The accessible name has to change along with the text, or a screen reader would still
    // announce the old action.
    group.show_running(true);
    EXPECT_EQ(group.start_stop_button()->text(), QString::fromUtf8(STOP_TEXT));
    EXPECT_EQ(group.start_stop_button()->accessibleName(), QString::fromUtf8(STOP_NAME));
    EXPECT_FALSE(group.port_picker()->isEnabled());
    group.show_running(false);
    EXPECT_EQ(group.start_stop_button()->text(), QString::fromUtf8(START_TEXT));
    EXPECT_EQ(group.start_stop_button()->accessibleName(), QString::fromUtf8(START_NAME));
    EXPECT_TRUE(group.port_picker()->isEnabled());
}

// The list shows what the window put in it when told that it opens.
TEST_F(ControlGroupTest, PortListOpeningComesBeforeTheListShows) {
    group.set_port_choices({{"old", "slcan", "/dev/old"}}, 0);
    // Stands in for the window, replacing the single old entry at the moment the list is about to
    // open. The group is also the connection's context, so the connection ends with it.
    QObject::connect(&group, &ControlGroup::port_list_opening, &group, [this] {
        group.set_port_choices({{"a", "slcan", "/dev/a"}, {"b", "virtualcan", "can0"}}, 1);
    });
    group.port_picker()->showPopup();
    // Two entries instead of one show that the signal was sent and handled before showPopup
    // returned.
    EXPECT_EQ(group.port_picker()->count(), 2);
    group.port_picker()->hidePopup();
    // The second argument of set_port_choices, 1, selects entry "b", so its kind and channel are
    // the current ones.
    EXPECT_EQ(group.current_kind(), "virtualcan");
    EXPECT_EQ(group.current_channel(), "can0");
}

TEST_F(ControlGroupTest, StatusAndWritesChangedLookAreShownAsTold) {
    group.set_status(CONNECTED_TEXT, STATUS_CONNECTED_LOOK);
    EXPECT_EQ(group.status_label()->text(), QString::fromUtf8(CONNECTED_TEXT));
    EXPECT_EQ(look_of(*group.status_label()), STATUS_CONNECTED_LOOK);
    group.set_changed(true);
    // The changed look goes to the write button, since writing is what brings the changes to the
    // device.
    EXPECT_EQ(look_of(*group.write_button()), CHANGED_ACTION_BUTTON_LOOK);
    group.set_changed(false);
    EXPECT_EQ(look_of(*group.write_button()), ACTION_BUTTON_LOOK);
}

// The buttons' symbols come from the font compiled into the program, whatever
// fonts the system has: a font cut without one of them, or not compiled in,
// would leave that button to the system's fallback, or to an empty box.
TEST(ButtonFont, NamesTheProgramsFontWithEveryButtonSymbol) {
    const QStringList families = window_font(FontRole::BUTTON).families();
    ASSERT_EQ(families.size(), 2);
    const QRawFont symbols = QRawFont::fromFont(QFont(families.at(1)));
    ASSERT_EQ(symbols.familyName(), families.at(1));
    for (const char32_t symbol : {U'\u23F9', U'\u25B6', U'\u2B06', U'\u2B07'}) {
        EXPECT_TRUE(symbols.supportsCharacter(symbol)) << "U+" << std::hex << static_cast<unsigned>(symbol);
    }
}

}  // namespace
}  // namespace halvex::app
