/*
 * Checks that the window marks edits by comparing its pickers and curve with the configuration it
 * showed last. ChangeTrackingTest first puts the window in the running state, then opens the
 * pickers, then shows a device record, which becomes the baseline. Its tests edit through choose
 * or simulated mouse input and read the result from the looks of the pickers and the write button.
 * FreshWindowTest covers a window that has not shown a configuration yet, where there is nothing
 * to compare with.
 */
#include <QComboBox>
#include <QPushButton>

#include <qcustomplot.h>
#include "app/look/window_styles.hpp"

#include "plot_mouse.hpp"
#include "support/example_record.hpp"
#include "window_fixture.hpp"
#include "window_probe.hpp"

namespace halvex::app {
namespace {

using namespace protocol;

// Pins the settings the tests start from, whatever the example record holds: AMPS_20_4 is shown as
// "20 [A]", and BLDC 1 is OFF so that choosing another entry is a change.
MsgConfig device_config(ControlFuseSetting fuse = ControlFuseSetting::AMPS_20_4) {
    MsgConfig record = testing::example_record();
    record.control_fuse_setting = fuse;
    record.control_bldc_1_setting = ControlBldcSetting::OFF;
    record.control_bldc_2_setting = ControlBldcSetting::ON_POLARITY_NORMAL;
    return record;
}

// A window standing in for one that is connected and has shown the
// controller's configuration.
class ChangeTrackingTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ConfigWindowProbe::set_running(*window, true);
        window->settings_panel()->set_pickers_state(PickerState::READONLY);
        window->show_config(device_config());
        // The plot's axis geometry must be current before a test turns volts and percent into
        // pixels.
        window->curve_frame()->fig->replot();
    }

    void TearDown() override { ConfigWindowProbe::set_running(*window, false); }

    QComboBox& picker(std::size_t index) { return *window->picker(index); }
    CurveFrame& curve() { return *window->curve_frame(); }

    // True only for the exact changed look. False does not tell which other look the button has,
    // so tests that need the normal one compare with ACTION_BUTTON_LOOK themselves.
    [[nodiscard]] bool write_marked() const { return look_of(*window->write_button()) == CHANGED_ACTION_BUTTON_LOOK; }
    [[nodiscard]] bool marked(std::size_t index) const {
        return look_of(*window->picker(index)) == CHANGED_PICKER_LOOK;
    }
    // Together with a check of one picker, a count of 1 shows that no other picker was marked
    // along with it.
    [[nodiscard]] int marked_pickers() const {
        int count = 0;
        for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
            count += marked(i) ? 1 : 0;
        }
        return count;
    }

    // The rising curve passes 2 V at 40 percent, so a press at 90 percent grabs no point. The
    // release still makes the window compare the whole configuration again, without any edit.
    void click_on_plot() {
        const QPointF empty_spot = test::pixel_of(curve(), 2.0, 90.0);
        test::press(curve(), empty_spot);
        test::release(curve(), empty_spot);
    }
};

TEST_F(ChangeTrackingTest, ShowingTheDevicesConfigurationMarksNothing) {
    EXPECT_EQ(picker(MOTOR_TYPE_PICKER).currentText(), "BLDC");
    EXPECT_EQ(picker(CONTROL_INPUT_PICKER).currentText(), "0-5V sensor");
    // The literal is split before the F because a hex escape takes in every hex digit that
    // follows, and F is one.
    EXPECT_EQ(picker(TEMPERATURE_PICKER).currentText(), QString::fromUtf8("120 ~ 170 [\xC2\xB0"
                                                                          "F]"));
    EXPECT_EQ(picker(FUSE_PICKER).currentText(), "20 [A]");
    EXPECT_EQ(picker(BLDC_2_PICKER).currentText(), QString::fromUtf8("On \xE2\x80\x93 Normal"));
    EXPECT_EQ(picker(RELAY_PICKER).currentText(), "Drive Positive");
    EXPECT_EQ(picker(PWM_IN_POLARITY_PICKER).currentText(), "Normal");
    const CurvePoints expected{{0.0, 0.0}, {1.25, 25.0}, {2.5, 50.0}, {3.75, 75.0}, {5.0, 100.0}};
    EXPECT_EQ(curve().get_points(), expected);
    EXPECT_TRUE(curve().is_enabled());
    EXPECT_EQ(marked_pickers(), 0);
    EXPECT_FALSE(write_marked());
    EXPECT_FALSE(window->is_config_dirty());
    EXPECT_EQ(look_of(*window->write_button()), ACTION_BUTTON_LOOK);
}

TEST_F(ChangeTrackingTest, ChangingAPickerAndBackTogglesItsMarkAndWrites) {
    choose(picker(FUSE_PICKER), "30 [A]");
    EXPECT_TRUE(marked(FUSE_PICKER));
    EXPECT_EQ(marked_pickers(), 1);
    EXPECT_TRUE(write_marked());
    EXPECT_TRUE(window->is_config_dirty());
    // Back on the baseline's entry the mark goes away: what counts is the difference from the
    // baseline, not that the picker was touched.
    choose(picker(FUSE_PICKER), "20 [A]");
    EXPECT_FALSE(marked(FUSE_PICKER));
    EXPECT_FALSE(write_marked());
}

TEST_F(ChangeTrackingTest, DraggingAPointAndBackTogglesWrite) {
    // 3.0 V lies between the neighbours at 1.25 V and 3.75 V, so the point goes exactly there. A
    // curve edit marks the write button but no picker.
    test::drag(curve(), 2, 3.0, 60.0);
    EXPECT_EQ(curve().get_points()[2], (CurvePoint{3.0, 60.0}));
    EXPECT_TRUE(write_marked());
    EXPECT_EQ(marked_pickers(), 0);
    test::drag(curve(), 2, 2.5, 50.0);
    EXPECT_EQ(curve().get_points()[2], (CurvePoint{2.5, 50.0}));
    EXPECT_FALSE(write_marked());
}

TEST_F(ChangeTrackingTest, PickerChangeLooksAtPickersOnlyUntilTheNextRelease) {
    test::drag(curve(), 1, 1.5, 40.0);
    ASSERT_TRUE(write_marked());
    // Point 1 still differs from the baseline, yet returning the relay to its old entry clears the
    // write mark, because a picker change compares pickers alone. The release in click_on_plot
    // brings the curve back into the comparison.
    choose(picker(RELAY_PICKER), "Disabled");
    choose(picker(RELAY_PICKER), "Drive Positive");
    EXPECT_FALSE(write_marked());
    click_on_plot();
    EXPECT_TRUE(write_marked());
}

// A lost link clears the looks but not the baseline of the last read, so
// once connected again the fuse setting chosen before still counts as a
// change.
TEST_F(ChangeTrackingTest, ClearedLooksKeepTheBaselineOfTheLastRead) {
    choose(picker(FUSE_PICKER), "30 [A]");
    ConfigWindowProbe::lose_link(*window);
    EXPECT_FALSE(marked(FUSE_PICKER));
    EXPECT_FALSE(write_marked());
    ConfigWindowProbe::set_running(*window, true);
    window->settings_panel()->set_pickers_state(PickerState::READONLY);
    EXPECT_FALSE(marked(FUSE_PICKER));
    EXPECT_FALSE(write_marked());
    // The baseline holds OFF for BLDC 1, so this choice marks that picker and the write button. It
    // does not bring back the look of the fuse picker.
    choose(picker(BLDC_1_PICKER), QString::fromUtf8("On \xE2\x80\x93 Inverted"));
    EXPECT_TRUE(write_marked());
    EXPECT_TRUE(marked(BLDC_1_PICKER));
    EXPECT_FALSE(marked(FUSE_PICKER));
}

TEST_F(ChangeTrackingTest, ANewBaselineLeavesNoMarkBehind) {
    choose(picker(FUSE_PICKER), "30 [A]");
    test::drag(curve(), 3, 4.0, 10.0);
    window->show_config(device_config(ControlFuseSetting::AMPS_44_5));
    EXPECT_EQ(picker(FUSE_PICKER).currentText(), "45 [A]");
    ASSERT_TRUE(window->controller()->baseline().has_value());
    EXPECT_EQ(window->controller()->baseline()->control_fuse_setting, ControlFuseSetting::AMPS_44_5);
    EXPECT_EQ(marked_pickers(), 0);
    EXPECT_FALSE(write_marked());
    // Forces a comparison that includes the curve, so a baseline that had kept the old points or
    // lost the new ones would show up here.
    click_on_plot();
    EXPECT_FALSE(write_marked());
}

TEST_F(ChangeTrackingTest, WithoutAConnectionTrackingIsIdle) {
    ConfigWindowProbe::set_running(*window, false);
    choose(picker(FUSE_PICKER), "30 [A]");
    EXPECT_FALSE(marked(FUSE_PICKER));
    test::drag(curve(), 2, 3.0, 60.0);
    EXPECT_FALSE(write_marked());
    EXPECT_FALSE(window->is_config_dirty());
}

using FreshWindowTest = test::WindowTest;

// Connected but before any configuration was shown: no baseline exists.
TEST_F(FreshWindowTest, WithoutABaselineNothingCanBeMarked) {
    ConfigWindowProbe::set_running(*window, true);
    window->settings_panel()->set_pickers_state(PickerState::READONLY);
    choose(*window->picker(FUSE_PICKER), "10 [A]");
    EXPECT_NE(look_of(*window->picker(FUSE_PICKER)), CHANGED_PICKER_LOOK);
    // The fresh curve lies at zero power, so this spot is away from its points and the release
    // only triggers the comparison.
    const QPointF spot = test::pixel_of(*window->curve_frame(), 2.0, 50.0);
    test::press(*window->curve_frame(), spot);
    test::release(*window->curve_frame(), spot);
    EXPECT_FALSE(window->is_config_dirty());
    EXPECT_EQ(look_of(*window->write_button()), ACTION_BUTTON_LOOK);
    ConfigWindowProbe::set_running(*window, false);
}

// Disabled pickers take no keys: before the first START nothing changes.
TEST_F(FreshWindowTest, DisabledPickersIgnoreTheKeyboard) {
    QComboBox& fuse = *window->picker(FUSE_PICKER);
    QTest::keyClick(&fuse, Qt::Key_Down);
    // Index -1 means that no entry is chosen; a Down key that got through would have selected one.
    EXPECT_EQ(fuse.currentIndex(), -1);
}

}  // namespace
}  // namespace halvex::app
