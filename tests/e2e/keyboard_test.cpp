// The window used from the keyboard alone against the simulated controller:
// each button keeps focus through its command, so that the next key press
// does not land on a picker and change a setting; and the curve is edited
// and written without a mouse.
#include <QApplication>
#include <QTest>

#include <qcustomplot.h>

#include "app/command_wait.hpp"
#include "app/curve/curve_frame.hpp"
#include "app/look/keyboard_focus.hpp"
#include "app/look/window_styles.hpp"
#include "e2e/rig_fixture.hpp"

namespace halvex::app::test {
namespace {

using KeyboardCommandTest = RigTest;

// Gives the button keyboard focus and presses Space on it; the command has
// run when this returns.
void press_space_on(const ConfigWindow& window, QPushButton* button) {
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(wait_for_command(window));
}

void expect_focus_on(QPushButton* button) {
    EXPECT_EQ(QApplication::focusWidget(), button) << button->text().toStdString();
    EXPECT_TRUE(button->property(KEYBOARD_FOCUS_PROPERTY).toBool()) << button->text().toStdString();
}

TEST_F(KeyboardCommandTest, EveryCommandLeavesFocusOnItsButton) {
    start_rig();
    open_window();
    QApplication::setActiveWindow(window->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));

    press_space_on(*window, window->start_stop_button());
    ASSERT_TRUE(window->is_running());
    expect_connected();
    expect_focus_on(window->start_stop_button());

    press_space_on(*window, window->read_button());
    EXPECT_TRUE(log.contains("Configuration read successfully"));
    expect_focus_on(window->read_button());

    press_space_on(*window, window->write_button());
    ASSERT_TRUE(wait_until([this] { return log.contains("Configuration written and verified successfully"); }));
    expect_focus_on(window->write_button());

    press_space_on(*window, window->start_stop_button());
    expect_disconnected();
    expect_focus_on(window->start_stop_button());
}

// Presses Tab until the control has focus, as a user looking at the screen
// does; false when it never comes.
bool tab_to(QWidget* target) {
    for (int presses = 0; presses < 30; ++presses) {
        if (QApplication::focusWidget() == target) {
            return true;
        }
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : QApplication::activeWindow(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

TEST_F(KeyboardCommandTest, APointMovedByKeysIsWrittenAndStored) {
    start_rig();
    open_window();
    QApplication::setActiveWindow(window->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));

    ASSERT_TRUE(tab_to(window->start_stop_button()));
    QTest::keyClick(window->start_stop_button(), Qt::Key_Space);
    ASSERT_TRUE(wait_for_command());
    ASSERT_TRUE(window->is_running());
    ASSERT_TRUE(log.contains("Configuration read successfully"));

    // The controller's curve rises through (2.5 V, 50 %).
    QWidget* plot = window->curve_frame()->fig;
    ASSERT_TRUE(tab_to(plot));
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_3, Qt::NoModifier},
                                         {Qt::Key_Up, Qt::NoModifier},
                                         {Qt::Key_Up, Qt::NoModifier},
                                         {Qt::Key_PageUp, Qt::NoModifier},
                                         {Qt::Key_Right, Qt::ShiftModifier}}) {
        QTest::keyClick(plot, key, modifiers);
    }
    EXPECT_EQ(window->curve_frame()->get_points()[2], (CurvePoint{2.55, 62.0}));
    EXPECT_EQ(look_of(*window->write_button()), CHANGED_ACTION_BUTTON_LOOK);

    log.mark();
    ASSERT_TRUE(tab_to(window->write_button()));
    QTest::keyClick(window->write_button(), Qt::Key_Space);
    ASSERT_TRUE(wait_for_command());
    ASSERT_TRUE(wait_until([this] { return log.contains("Configuration written and verified successfully"); }));
    const protocol::MsgConfig stored = simulator->stored_record();
    EXPECT_EQ(stored.control_analog_in_characteristic.points[2].v_in_mv, 2550U);
    EXPECT_EQ(stored.control_analog_in_characteristic.points[2].fan_power_percent, 62U);
    EXPECT_EQ(look_of(*window->write_button()), ACTION_BUTTON_LOOK);
}

}  // namespace
}  // namespace halvex::app::test
