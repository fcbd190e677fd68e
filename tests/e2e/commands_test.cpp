// READ and WRITE against the simulated controller, clicked as the user does.
#include <QComboBox>
#include <QTest>

#include "app/curve_frame.hpp"
#include "app/plot_mouse.hpp"
#include "app/window_styles.hpp"
#include "e2e/rig_fixture.hpp"

namespace halvex::app::test {
namespace {

using sim::Fault;

// Offsets into the settings record the simulator stores, used to check single bytes after a WRITE.
constexpr std::size_t FUSE_BYTE = 7;
constexpr std::size_t RELAY_BYTE = 10;
// Curve points follow from here, four bytes apart. Point i has its input in thousandths, low byte
// first, at 12 + 4 * i, and its output in the byte after those two, so point 3 is found in bytes
// 24 to 26.
constexpr std::size_t FIRST_POINT_BYTE = 12;

class CommandsTest : public RigTest {
protected:
    // Marks the log after START has finished, so that shown_texts() holds just the lines of the
    // command under test and not those of connecting.
    void connect_with(Fault fault) {
        sim::Options options;
        options.fault = fault;
        connect_window(options);
        log.mark();
    }
};

// The lines are the complete list READ may show for the fault, in order; an extra line fails the
// case as well.
struct ReadCase {
    Fault fault;
    std::vector<std::string> lines;
};

TEST_F(CommandsTest, ReadLogsTheAnswersStatusAndShowsItsSettingsWhateverTheStatus) {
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
        // 45 [A] differs from the controller's 20 [A]. The picker going back to 20 [A] therefore
        // proves that READ took over the answer's settings, even when its status was busy or
        // unknown.
        choose(FUSE_PICKER, "45 [A]");
        ASSERT_TRUE(window->is_config_dirty());
        click(window->read_button());
        EXPECT_EQ(log.shown_texts(), c.lines);
        EXPECT_EQ(picker_text(FUSE_PICKER), "20 [A]");
        EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), PICKER_LOOK);
        EXPECT_FALSE(window->is_config_dirty());
        expect_connected();
        // The next case connects again on the same fixture, so this case's rig has to be ended
        // first. The test framework calls TearDown() once more after the body, which makes it run
        // twice in a row at the end.
        TearDown();
    }
}

TEST_F(CommandsTest, WriteSendsTheScreenAndVerifiesItByReadingBack) {
    connect_with(Fault::NONE);
    choose(FUSE_PICKER, "30 [A]");
    choose(RELAY_PICKER, "Drive Negative");
    show_curve_frame(*window->curve_frame());
    // Moves point 3 from 3.75 and 75 % to 3.5 and 80 %. In the record 3.5 becomes 3500, stored as
    // 0xAC and 0x0D: 172 + 13 * 256 = 3500.
    drag(*window->curve_frame(), 3, 3.5, 80.0);
    ASSERT_TRUE(window->is_config_dirty());
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"Configuration written and verified successfully"}));
    const sim::SettingsRecord stored = simulator->stored_settings();
    EXPECT_EQ(stored[FUSE_BYTE], 5);   // AMPS_30_1
    EXPECT_EQ(stored[RELAY_BYTE], 2);  // DRIVE_NEGATIVE
    EXPECT_EQ(stored[FIRST_POINT_BYTE + 12] | (stored[FIRST_POINT_BYTE + 13] << 8), 3500);
    EXPECT_EQ(stored[FIRST_POINT_BYTE + 14], 80);
    // The looks go, the baseline stays that of the last read.
    EXPECT_FALSE(window->is_config_dirty());
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), PICKER_LOOK);
    EXPECT_EQ(look_of(*window->write_button()), ACTION_BUTTON_LOOK);
    // The fuse shows 30 [A] while the last read gave 20 [A]. Changing another picker makes the
    // window dirty again, but must not bring back the changed look of the fuse that was already
    // written.
    choose(BLDC_2_PICKER, QString::fromUtf8("On \xE2\x80\x93 Inverted"));
    EXPECT_TRUE(window->is_config_dirty());
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), PICKER_LOOK);
    expect_connected();
}

TEST_F(CommandsTest, WriteSendsTheFadedCurveWhenTheInputIsNotTheSensor) {
    connect_with(Fault::NONE);
    show_curve_frame(*window->curve_frame());
    // The curve is edited while the 0-5V sensor is still the input; the input changes only
    // afterwards. The edited point must reach the controller all the same: 1.0 is stored as 0xE8
    // and 0x03, 232 + 3 * 256 = 1000.
    drag(*window->curve_frame(), 1, 1.0, 10.0);
    choose(CONTROL_INPUT_PICKER, "GM temp sensor");
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"Configuration written and verified successfully"}));
    const sim::SettingsRecord stored = simulator->stored_settings();
    EXPECT_EQ(stored[5], 0);  // NTC
    EXPECT_EQ(stored[FIRST_POINT_BYTE + 4] | (stored[FIRST_POINT_BYTE + 5] << 8), 1000);
    EXPECT_EQ(stored[FIRST_POINT_BYTE + 6], 10);
}

// clears_looks tells whether the WRITE counts as done: the window is then no longer dirty and the
// picker has its plain look. Otherwise the edit stays marked as changed.
struct WriteCase {
    Fault fault;
    std::vector<std::string> lines;
    bool clears_looks;
};

TEST_F(CommandsTest, WriteInterpretsTheStatusAndTheReadBack) {
    // Differences in the read-back are not treated alike. A differing relay is reported and the
    // write still counts as verified, while a differing fuse fails the verification.
    const WriteCase cases[] = {
        {Fault::RELAY_MISMATCH,
         {"Read-back differs from what was written: Relay: wrote Drive Positive, read Drive Negative",
          "Configuration written and verified successfully"},
         true},
        {Fault::FUSE_MISMATCH, {"Write failed: verification mismatch"}, false},
        {Fault::WRITE_STATUS_7, {"Unknown error on data write: 7"}, false},
        {Fault::WRITE_EINVAL, {"Invalid settings"}, false},
        // The second controller answers every write as busy: not our answer.
        {Fault::SECOND_CONTROLLER, {"Configuration written and verified successfully"}, true},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(sim::fault_name(c.fault));
        connect_with(c.fault);
        // An edit is needed in each case, as without one there would be no changed look to clear
        // or to keep.
        choose(TEMPERATURE_PICKER, QString::fromUtf8("140 ~ 190 [\u00B0F]"));
        click(window->write_button());
        EXPECT_EQ(log.shown_texts(), c.lines);
        EXPECT_EQ(window->is_config_dirty(), !c.clears_looks);
        EXPECT_EQ(look_of(*window->picker(TEMPERATURE_PICKER)), c.clears_looks ? PICKER_LOOK : CHANGED_PICKER_LOOK);
        expect_connected();
        TearDown();
    }
}

TEST_F(CommandsTest, WriteWithAnIncompleteScreenWarnsAndSendsNothing) {
    connect_with(Fault::NONE);
    // Connecting has already sent frames, so the count is taken here and compared after the click.
    const auto frames_before = simulator->frames_from_host().size();
    // Index -1 leaves a combo box with nothing selected, which the user's choices alone would not
    // produce.
    window->picker(FUSE_PICKER)->setCurrentIndex(-1);
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"No proper configuration selected"}));
    // The user sees just the warning; the exception behind it is logged once, at debug level.
    const auto exceptions = log.starting_with("Exception: ");
    ASSERT_EQ(exceptions.size(), 1U);
    EXPECT_EQ(exceptions[0].level, spdlog::level::debug);
    EXPECT_EQ(simulator->frames_from_host().size(), frames_before);
    expect_connected();
}

}  // namespace
}  // namespace halvex::app::test
