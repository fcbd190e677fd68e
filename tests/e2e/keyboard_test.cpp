// The commands run from the keyboard against the simulated controller: each
// button keeps focus through its command, so that the next key press does
// not land on a picker and change a setting.
#include <QApplication>
#include <QTest>

#include "app/keyboard_focus.hpp"
#include "e2e/rig_fixture.hpp"

namespace halvex::app::test {
namespace {

using KeyboardCommandTest = RigTest;

// Gives the button keyboard focus and presses Space on it; the command has
// run when this returns.
void press_space_on(QPushButton* button) {
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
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

    press_space_on(window->start_stop_button());
    ASSERT_TRUE(window->is_running());
    expect_connected();
    expect_focus_on(window->start_stop_button());

    press_space_on(window->read_button());
    EXPECT_TRUE(log.contains("Configuration read successfully"));
    expect_focus_on(window->read_button());

    press_space_on(window->write_button());
    ASSERT_TRUE(wait_until([this] { return log.contains("Configuration written and verified successfully"); }));
    expect_focus_on(window->write_button());

    press_space_on(window->start_stop_button());
    expect_disconnected();
    expect_focus_on(window->start_stop_button());
}

}  // namespace
}  // namespace halvex::app::test
