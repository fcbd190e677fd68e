// READ and WRITE against the simulated controller, clicked as the user does.
#include <optional>

#include <QComboBox>
#include <QTest>

#include "app/curve/curve_frame.hpp"
#include "app/look/window_styles.hpp"
#include "app/plot_mouse.hpp"
#include "e2e/rig_fixture.hpp"

namespace halvex::app::test {
namespace {

using protocol::ControlFuseSetting;
using protocol::ControlInput;
using protocol::ControlRelaySetting;
using sim::Fault;

// Clicks READ and WRITE in the real window and checks each result from three sides: the lines in
// the log, the texts and looks of the pickers, and the record the simulated controller holds.
// connect_with starts a rig with one chosen fault, connects the window and marks the log, so that
// the exact comparisons with shown_texts see the command's own lines and not those of START. Tests
// that run through a table of faults end each pass with TearDown, which gives the next row a fresh
// controller and window.
class CommandsTest : public RigTest {
protected:
    void connect_with(Fault fault) {
        sim::Options options;
        options.fault = fault;
        connect_window(options);
        log.mark();
    }
};

struct ReadCase {
    Fault fault;
    std::vector<std::string> lines;
};

TEST_F(CommandsTest, ReadLogsTheAnswersStatusAndShowsItsSettingsWhateverTheStatus) {
    // READ shows the settings of an answer even when its status is an error, so the rows differ
    // only in the line logged and the checks in the loop are the same for all.
    const ReadCase cases[] = {
        {Fault::NONE, {"Configuration read successfully"}},
        {Fault::BUSY, {"The device is busy, cannot read the configuration"}},
        {Fault::READ_EINVAL, {"Unknown error on data read: 234"}},
        // A second controller's broadcasts (fuse 30 [A]) are never shown.
        {Fault::SECOND_CONTROLLER, {"Configuration read successfully"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(sim::fault_name(c.fault));
        connect_with(c.fault);
        // START already showed 20 [A], so without this choice the checks after READ would pass
        // even if READ did nothing.
        choose(FUSE_PICKER, "45 [A]");
        ASSERT_TRUE(window->is_config_dirty());
        click(window->read_button());
        EXPECT_EQ(log.shown_texts(), c.lines);
        EXPECT_EQ(picker_text(FUSE_PICKER), "20 [A]");
        EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), PICKER_LOOK);
        EXPECT_FALSE(window->is_config_dirty());
        expect_connected();
        // Called by hand to end this row's rig. The framework calls TearDown once more after the
        // test body, so it has to bear a second call on a rig that is already gone.
        TearDown();
    }
}

TEST_F(CommandsTest, WriteSendsTheScreenAndVerifiesItByReadingBack) {
    connect_with(Fault::NONE);
    choose(FUSE_PICKER, "30 [A]");
    choose(RELAY_PICKER, "Drive Negative");
    show_curve_frame(*window->curve_frame());
    // Point 3 starts at 3.75 V and 75 %. The drag puts it at 3.5 V and 80 %, which the record must
    // hold as 3500 mV and 80.
    drag(*window->curve_frame(), 3, 3.5, 80.0);
    ASSERT_TRUE(window->is_config_dirty());
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"Configuration written and verified successfully"}));
    // Taken from the simulator and not from the window, so it proves what arrived over the bus.
    const protocol::MsgConfig stored = simulator->stored_record();
    EXPECT_EQ(stored.control_fuse_setting, ControlFuseSetting::AMPS_30_1);
    EXPECT_EQ(stored.control_relay_setting, ControlRelaySetting::DRIVE_NEGATIVE);
    EXPECT_EQ(stored.control_analog_in_characteristic.points[3].v_in_mv, 3500U);
    EXPECT_EQ(stored.control_analog_in_characteristic.points[3].fan_power_percent, 80U);
    // The looks go; the screen shows the read-back, now the baseline.
    EXPECT_FALSE(window->is_config_dirty());
    EXPECT_EQ(picker_text(FUSE_PICKER), "30 [A]");
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), PICKER_LOOK);
    EXPECT_EQ(look_of(*window->write_button()), ACTION_BUTTON_LOOK);
    // A change in another picker makes the window dirty but must not bring back the changed look
    // of the fuse, since each picker is compared with the baseline by itself.
    choose(BLDC_2_PICKER, QString::fromUtf8("On \xE2\x80\x93 Inverted"));
    EXPECT_TRUE(window->is_config_dirty());
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), PICKER_LOOK);
    // Choosing the fuse of the last read again is now a change.
    choose(FUSE_PICKER, "20 [A]");
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), CHANGED_PICKER_LOOK);
    expect_connected();
}

TEST_F(CommandsTest, WriteSendsTheFadedCurveWhenTheInputIsNotTheSensor) {
    connect_with(Fault::NONE);
    show_curve_frame(*window->curve_frame());
    // The point is moved while the 0-5V sensor is still the input. Choosing another input
    // afterwards must not make WRITE fall back to the point's old 1.25 V and 25 %.
    drag(*window->curve_frame(), 1, 1.0, 10.0);
    choose(CONTROL_INPUT_PICKER, "GM temp sensor");
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"Configuration written and verified successfully"}));
    const protocol::MsgConfig stored = simulator->stored_record();
    EXPECT_EQ(stored.control_input, ControlInput::NTC);
    EXPECT_EQ(stored.control_analog_in_characteristic.points[1].v_in_mv, 1000U);
    EXPECT_EQ(stored.control_analog_in_characteristic.points[1].fan_power_percent, 10U);
}

// No row sets both not_taken and unread: without a read-back there is nothing that could have come
// back different.
struct WriteCase {
    Fault fault;
    std::vector<std::string> lines;
    // What the screen shows afterwards: the picker that came back otherwise
    // than written (or none), and whether the write's own change still shows
    // because nothing was read back.
    std::optional<std::size_t> not_taken;
    bool unread;
};

// After a read-back the screen shows what the controller holds, and what did
// not take keeps the changed look.
TEST_F(CommandsTest, WriteInterpretsTheStatusAndTheReadBack) {
    // A differing relay is reported, yet the write still ends in the success line; a differing
    // fuse makes it fail. READBACK_BUSY fails through the status 240 alone: the settings in that
    // answer match, so no picker keeps the changed look.
    const WriteCase cases[] = {
        {Fault::RELAY_MISMATCH,
         {"Read-back differs from what was written: Relay: wrote Drive Positive, read Drive Negative",
          "Configuration written and verified successfully"},
         RELAY_PICKER,
         false},
        {Fault::FUSE_MISMATCH,
         {"Read-back differs from what was written: Fuse: wrote 20 [A], read 25 [A]",
          "Write failed: verification mismatch"},
         FUSE_PICKER,
         false},
        {Fault::READBACK_BUSY,
         {"Write failed: verification mismatch", "The read-back was answered with status 240: the device is busy"},
         std::nullopt,
         false},
        {Fault::WRITE_STATUS_7, {"Unknown error on data write: 7"}, std::nullopt, true},
        {Fault::WRITE_EINVAL, {"Invalid settings"}, std::nullopt, true},
        // The second controller answers every write as busy: not our answer.
        {Fault::SECOND_CONTROLLER, {"Configuration written and verified successfully"}, std::nullopt, false},
    };
    // Neither mismatch fault touches the temperature, so the look of this picker tells only
    // whether a read-back arrived.
    const QString temperature = QString::fromUtf8("140 ~ 190 [\u00B0F]");
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(sim::fault_name(c.fault));
        connect_with(c.fault);
        const QString relay_before = picker_text(RELAY_PICKER);
        choose(TEMPERATURE_PICKER, temperature);
        click(window->write_button());
        EXPECT_EQ(log.shown_texts(), c.lines);
        EXPECT_EQ(picker_text(TEMPERATURE_PICKER), temperature);
        // Two things leave the window dirty: no read-back at all, as with WRITE_STATUS_7, or a
        // picker that came back different, as with RELAY_MISMATCH. SECOND_CONTROLLER has neither
        // and must end clean.
        EXPECT_EQ(window->is_config_dirty(), c.unread || c.not_taken.has_value());
        EXPECT_EQ(look_of(*window->picker(TEMPERATURE_PICKER)), c.unread ? CHANGED_PICKER_LOOK : PICKER_LOOK);
        for (const std::size_t picker : {FUSE_PICKER, RELAY_PICKER}) {
            // An empty optional equals no picker index, so rows with std::nullopt expect the plain
            // look on both pickers. With FUSE_MISMATCH only the fuse is expected to look changed.
            EXPECT_EQ(look_of(*window->picker(picker)), c.not_taken == picker ? CHANGED_PICKER_LOOK : PICKER_LOOK)
                << "picker " << picker;
        }
        if (c.not_taken == RELAY_PICKER) {
            EXPECT_NE(picker_text(RELAY_PICKER), relay_before) << "the relay the controller holds is not shown";
        }
        expect_connected();
        TearDown();
    }
}

// The read-back becomes the baseline: a READ that brings the same record
// shows nothing changed, and choosing the written value again is a change.
TEST_F(CommandsTest, TheReadBackBecomesTheBaseline) {
    connect_with(Fault::FUSE_MISMATCH);
    choose(FUSE_PICKER, "30 [A]");
    click(window->write_button());
    // The held value is taken from the screen, so that the choice below uses exactly the text the
    // picker offers.
    const QString held = picker_text(FUSE_PICKER);
    EXPECT_NE(held, "30 [A]");
    // What the controller made of AMPS_30_1.
    EXPECT_EQ(simulator->stored_record().control_fuse_setting, ControlFuseSetting::AMPS_34_3);
    // Going to 30 [A] and back to the held value leaves the window clean only if the read-back is
    // the baseline. Measured against the 20 [A] read at START it would still be dirty.
    choose(FUSE_PICKER, "30 [A]");
    choose(FUSE_PICKER, held);
    EXPECT_FALSE(window->is_config_dirty());
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), PICKER_LOOK);
}

// What did not take keeps its look however the plot is clicked, until the
// user chooses in that picker.
TEST_F(CommandsTest, WhatDidNotTakeKeepsItsLookUntilTheUserChooses) {
    connect_with(Fault::FUSE_MISMATCH);
    choose(FUSE_PICKER, "30 [A]");
    click(window->write_button());
    ASSERT_TRUE(window->is_config_dirty());
    show_curve_frame(*window->curve_frame());
    // At 4.5 V the curve runs at 90 %, between 75 % at 3.75 V and 100 % at 5 V, so a click at 10 %
    // is far from the line and from every point.
    const QPointF empty_spot = pixel_of(*window->curve_frame(), 4.5, 10.0);
    press(*window->curve_frame(), empty_spot);
    release(*window->curve_frame(), empty_spot);
    EXPECT_TRUE(window->is_config_dirty());
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), CHANGED_PICKER_LOOK);
    EXPECT_EQ(look_of(*window->write_button()), CHANGED_ACTION_BUTTON_LOOK);
    // The relay goes away from its baseline and returns, which makes the window work out its
    // changes again. The fuse's mark has to survive that.
    choose(RELAY_PICKER, "Drive Negative");
    choose(RELAY_PICKER, "Drive Positive");
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), CHANGED_PICKER_LOOK);
    EXPECT_TRUE(window->is_config_dirty());
    const QString held = picker_text(FUSE_PICKER);
    // The picker already shows the held value, so the user's choice is made by leaving it for 30
    // [A] and then coming back.
    choose(FUSE_PICKER, "30 [A]");
    choose(FUSE_PICKER, held);
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), PICKER_LOOK);
    EXPECT_FALSE(window->is_config_dirty());
}

// A point the user left alone goes back with the millivolts the controller
// holds; the one the user dragged snaps to the editor's grid.
TEST_F(CommandsTest, WriteKeepsTheMillivoltsOfPointsTheUserDidNotMove) {
    start_rig();
    protocol::MsgConfig record = simulator->stored_record();
    // Stored before the window opens, so that START reads 1234 mV. This is why the rig is built
    // step by step here and not through connect_with.
    record.control_analog_in_characteristic.points[1].v_in_mv = 1234;
    simulator->store_settings(sim::encoded(record));
    open_window();
    click(window->start_stop_button());
    ASSERT_TRUE(window->is_running());
    // The editor shows 1234 mV as 1.23 V. A write built from the shown voltage would send 1230,
    // which the check on the stored record would catch.
    EXPECT_EQ(window->curve_frame()->get_points()[1].voltage, 1.23);
    choose(FUSE_PICKER, "30 [A]");
    show_curve_frame(*window->curve_frame());
    // Moving another point makes the curve itself a changed setting, and even then point 1 must
    // keep its own millivolts.
    drag(*window->curve_frame(), 3, 3.5, 80.0);
    log.mark();
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"Configuration written and verified successfully"}));
    const protocol::MsgConfig stored = simulator->stored_record();
    EXPECT_EQ(stored.control_analog_in_characteristic.points[1].v_in_mv, 1234U);
    EXPECT_EQ(stored.control_analog_in_characteristic.points[3].v_in_mv, 3500U);
}

// The controller stored the write and answered 0; then the adapter went.
TEST_F(CommandsTest, AWriteStoredBeforeTheAdapterWentIsSaidToBeWritten) {
    connect_with(Fault::UNPLUG_BEFORE_READBACK);
    choose(FUSE_PICKER, "30 [A]");
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(),
              (std::vector<std::string>{"CAN device disconnected",
                                        "Configuration written (status 0), but not verified: the link was lost"}));
    // A warning and not an error: the controller confirmed the write, and only the check of it was
    // lost.
    EXPECT_EQ(log.starting_with("Configuration written (status 0)").front().level, spdlog::level::warn);
    // The simulator object outlives the unplugging, so its record can still be asked for the 30
    // [A].
    EXPECT_EQ(simulator->stored_record().control_fuse_setting, ControlFuseSetting::AMPS_30_1);
    expect_disconnected();
}

TEST_F(CommandsTest, WriteWithAnIncompleteScreenWarnsAndSendsNothing) {
    connect_with(Fault::NONE);
    const auto frames_before = simulator->frames_from_host().size();
    // Index -1 is Qt's empty selection, which leaves the screen without a fuse to send.
    window->picker(FUSE_PICKER)->setCurrentIndex(-1);
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"No proper configuration selected"}));
    // The reason goes out at debug level only. The exact comparison above shows that it stays out
    // of the lines shown to the user.
    const auto exceptions = log.starting_with("Exception: ");
    ASSERT_EQ(exceptions.size(), 1U);
    EXPECT_EQ(exceptions[0].level, spdlog::level::debug);
    // An unchanged count means that the click put no frame on the bus, neither a write nor a
    // request for a read-back.
    EXPECT_EQ(simulator->frames_from_host().size(), frames_before);
    expect_connected();
}

}  // namespace
}  // namespace halvex::app::test
