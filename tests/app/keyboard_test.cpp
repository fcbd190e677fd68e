// The window used from the keyboard: focus stays on a command's button, the
// control with keyboard focus is marked, and the port list is refreshed
// however its list is opened.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "app/look/keyboard_focus.hpp"
#include "window_fixture.hpp"
#include "window_probe.hpp"

namespace halvex::app {
namespace {

class KeyboardTest : public test::WindowTest {
protected:
    // The base set-up comes first, as the window is used right after it. The window must be
    // active, or its controls could not hold the focus these tests look at.
    void SetUp() override {
        WindowTest::SetUp();
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    }

    // Every control enabled, as while connected, without a connection.
    void enable_controls() {
        ConfigWindowProbe::set_running(*window, true);
        window->settings_panel()->set_pickers_state(PickerState::READONLY);
        window->control_group()->set_action_buttons_state(true);
    }
    void TearDown() override { ConfigWindowProbe::set_running(*window, false); }
};

// A widget on which the property was never set yields an invalid variant, which reads as false, so
// it counts as unmarked.
bool marked(const QWidget& widget) { return widget.property(KEYBOARD_FOCUS_PROPERTY).toBool(); }

// READ disables itself and WRITE while it runs, which hands focus to the
// next control; afterwards it must be back on READ, still marked.
TEST_F(KeyboardTest, SpaceOnReadLeavesFocusOnRead) {
    enable_controls();
    QPushButton* read = window->read_button();
    read->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(read->hasFocus());
    QTest::keyClick(read, Qt::Key_Space);
    ASSERT_TRUE(test::wait_for_command(*window));
    EXPECT_TRUE(read->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), read);
    EXPECT_TRUE(marked(*read));
}

// Two commands that leave their buttons disabled: the first stays so (as
// READ after a lost link), the second ends. Only the button pressed last gets
// the focus back, also when the first is enabled later.
TEST(FocusReturnTest, OnlyTheButtonPressedLastGetsTheFocusBack) {
    QWidget panel;
    auto* first = new QPushButton(QStringLiteral("first"), &panel);
    auto* second = new QPushButton(QStringLiteral("second"), &panel);
    auto* other = new QPushButton(QStringLiteral("other"), &panel);
    first->move(0, 0);
    second->move(0, 40);
    other->move(0, 80);
    connect_keeping_focus(first, &panel, [first] { first->setEnabled(false); });
    connect_keeping_focus(second, &panel, [second] { second->setEnabled(false); });
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Space);
    ASSERT_FALSE(first->hasFocus());
    second->setFocus(Qt::TabFocusReason);
    QTest::keyClick(second, Qt::Key_Space);
    ASSERT_FALSE(second->hasFocus());
    second->setEnabled(true);
    EXPECT_TRUE(second->hasFocus());
    first->setEnabled(true);
    EXPECT_TRUE(second->hasFocus()) << "a stale return took the focus";
}

TEST_F(KeyboardTest, TabMarksEveryFocusableControlAndTheMouseDoesNot) {
    enable_controls();
    std::vector<QWidget*> focusable;
    for (QWidget* widget : window->window()->findChildren<QWidget*>()) {
        // Disabled or hidden widgets are left out because Tab skips them, and the count of visited
        // controls at the end could then never match.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() && widget->isVisible()) {
            focusable.push_back(widget);
        }
    }
    // Port picker, START, READ, WRITE, eight pickers, the log pane.
    ASSERT_GE(focusable.size(), 13U);
    // The reference images must show no control with focus, so whichever has it gives it up first.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    std::map<QWidget*, QImage> unfocused;
    for (QWidget* widget : focusable) {
        unfocused[widget] = widget->grab().toImage();
    }
    std::set<QWidget*> visited;
    QTest::keyClick(window->window(), Qt::Key_Tab);
    // Takes as many steps as there are controls. If Tab came back to one too early, the set would
    // end up smaller than the list, which the size check after the loop reports.
    for (std::size_t step = 0; step < focusable.size(); ++step) {
        QWidget* focused = QApplication::focusWidget();
        // Also stops the test when nothing has focus, since a null pointer is not in the map. It
        // has to come before the pointer is used and before the map's operator[] could add an
        // empty image.
        ASSERT_TRUE(unfocused.count(focused) == 1) << "focus left the controls";
        EXPECT_TRUE(marked(*focused)) << focused->metaObject()->className();
        EXPECT_NE(focused->grab().toImage(), unfocused[focused]) << focused->metaObject()->className();
        visited.insert(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(visited.size(), focusable.size());

    // Focus from a mouse press shows no mark on a button.
    QPushButton* read = window->read_button();
    // The button does have focus here, yet it must look exactly as it did without.
    read->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(marked(*read));
    EXPECT_EQ(read->grab().toImage(), unfocused[read]);
}

// Undoes the sRGB curve for each channel and adds the channels by how bright they appear. The
// weights sum to 1, so the result runs from 0 for black to 1 for white.
double relative_luminance(const QColor& colour) {
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, and black with white gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the open list draws: the current entry against the others, sampled
// right of the texts.
TEST_F(KeyboardTest, TheCurrentEntryOfAnOpenListStandsOutByAtLeastThreeToOne) {
    enable_controls();
    QComboBox* fuse = window->picker(FUSE_PICKER);
    // Starts on row 3 so that one Down in the open list makes row 4 current.
    fuse->setCurrentIndex(3);
    fuse->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fuse, Qt::Key_F4);
    QAbstractItemView* list = fuse->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    QTest::keyClick(list, Qt::Key_Down);
    const QModelIndex current = list->currentIndex();
    ASSERT_EQ(current.row(), 4);
    QWidget* popup = list->window();
    const QImage drawn = popup->grab().toImage();
    // visualRect counts from the list's viewport while the image was taken of the whole popup, so
    // both rectangles are moved by this offset.
    const QPoint offset = list->viewport()->mapTo(popup, QPoint(0, 0));
    const QRect entry = list->visualRect(current).translated(offset);
    // Row 1 is neither the current row nor the one the list opened on, so it shows the plain
    // background.
    const QRect other = list->visualRect(list->model()->index(1, 0)).translated(offset);
    // Held inside the image in case the entry is wider than what was drawn, then moved 6 pixels in
    // from the edge.
    const int x = std::min(entry.right(), drawn.width() - 1) - 6;
    const QColor highlight = drawn.pixelColor(x, entry.center().y());
    const QColor background = drawn.pixelColor(x, other.center().y());
    // The colours are already sampled, so the popup can close before the check, whatever its
    // outcome.
    fuse->hidePopup();
    EXPECT_GE(contrast(highlight, background), 3.0)
        << highlight.name().toStdString() << " on " << background.name().toStdString();
}

struct OpeningKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

TEST_F(KeyboardTest, OpeningThePortListFromTheKeyboardRefreshesIt) {
    const OpeningKey keys[] = {
        {"F4", Qt::Key_F4, Qt::NoModifier},
        {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
    };
    for (const OpeningKey& k : keys) {
        ports = {{"COM3", "USB Serial Device (COM3)"}};
        window->update_ports_list();
        QComboBox* picker = window->port_picker();
        picker->setFocus(Qt::TabFocusReason);
        ports.push_back({"COM7", "USB-CAN adapter (COM7)"});
        QTest::keyClick(picker, k.key, k.modifiers);
        picker->hidePopup();
        EXPECT_EQ(picker->count(), 2) << k.name;
        // The port chosen stays chosen; the new one is offered beside it.
        EXPECT_EQ(picker->currentText(), "COM3  |  USB Serial Device ") << k.name;
    }
}

}  // namespace
}  // namespace halvex::app
