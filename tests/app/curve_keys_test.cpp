// The curve editor from the keyboard: choosing a point and moving it by keys,
// through the same rules as a drag, and the words assistive technology reads.
#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include "app/curve/curve_accessible.hpp"
#include "plot_mouse.hpp"

namespace halvex::app {
namespace {

// Every voltage lies on the 0.05 V grid and away from its neighbours, so single steps are not held
// back except at the fixed end points and the power limits.
const CurvePoints RISING{{0.0, 0.0}, {1.25, 25.0}, {2.5, 50.0}, {3.75, 75.0}, {5.0, 100.0}};

struct Key {
    Qt::Key key;
    // Lets the case tables write a plain key as {Qt::Key_Up}.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

const Key SHIFT_RIGHT{Qt::Key_Right, Qt::ShiftModifier};
const Key SHIFT_LEFT{Qt::Key_Left, Qt::ShiftModifier};

struct KeyCase {
    const char* name;
    CurvePoints start;
    std::vector<Key> keys;
    // Counted from zero, while the number keys count from one: Key_3 chooses index 2.
    std::size_t chosen;
    CurvePoint moved;  // the chosen point afterwards
};

class CurveKeysTest : public ::testing::Test {
protected:
    void SetUp() override { test::show_curve_frame(curve); }

    // Sends the keys straight to the plot widget, one after the other. Within this fixture press
    // means keys, so mouse presses are written as test::press.
    void press(const std::vector<Key>& keys) {
        for (const Key& k : keys) {
            QTest::keyClick(curve.fig, k.key, k.modifiers);
        }
    }

    CurveFrame curve{nullptr};
};

TEST_F(CurveKeysTest, KeysChooseAPointAndMoveItByTheDragsRules) {
    // Steps that go past a limit stop on it: 75 percent and three times Page Up give 100, not 105.
    // From the off-grid 2.51 V a step goes to the nearest grid line in its direction, 2.55 V or
    // 2.5 V, and not to 2.56 V or 2.46 V. Beside a neighbour at 2.6 V the first step reaches 2.55
    // V and the next two do nothing.
    const KeyCase cases[] = {
        {"Up adds one percent", RISING, {{Qt::Key_3}, {Qt::Key_Up}}, 2, {2.5, 51.0}},
        {"Down takes one off", RISING, {{Qt::Key_3}, {Qt::Key_Down}, {Qt::Key_Down}}, 2, {2.5, 48.0}},
        {"Page Up adds ten", RISING, {{Qt::Key_2}, {Qt::Key_PageUp}}, 1, {1.25, 35.0}},
        {"Page Down takes ten off", RISING, {{Qt::Key_4}, {Qt::Key_PageDown}}, 3, {3.75, 65.0}},
        {"power stops at 100",
         RISING,
         {{Qt::Key_4}, {Qt::Key_PageUp}, {Qt::Key_PageUp}, {Qt::Key_PageUp}},
         3,
         {3.75, 100.0}},
        {"power stops at 0", RISING, {{Qt::Key_1}, {Qt::Key_Down}}, 0, {0.0, 0.0}},
        {"Right chooses the next point", RISING, {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Up}}, 2, {2.5, 51.0}},
        {"Left stops at the first point",
         RISING,
         {{Qt::Key_2}, {Qt::Key_Left}, {Qt::Key_Left}, {Qt::Key_Up}},
         0,
         {0.0, 1.0}},
        {"Right stops at the last point", RISING, {{Qt::Key_5}, {Qt::Key_Right}, {Qt::Key_Down}}, 4, {5.0, 99.0}},
        {"Shift+Right moves one grid step", RISING, {{Qt::Key_2}, SHIFT_RIGHT}, 1, {1.3, 25.0}},
        {"Shift+Left moves one grid step back", RISING, {{Qt::Key_2}, SHIFT_LEFT, SHIFT_LEFT}, 1, {1.15, 25.0}},
        {"the first point stays at 0 V", RISING, {{Qt::Key_1}, SHIFT_RIGHT}, 0, {0.0, 0.0}},
        {"the last point stays at 5 V", RISING, {{Qt::Key_5}, SHIFT_LEFT}, 4, {5.0, 100.0}},
        {"a point stops short of its neighbour",
         {{0.0, 0.0}, {1.25, 25.0}, {2.5, 50.0}, {2.6, 75.0}, {5.0, 100.0}},
         {{Qt::Key_3}, SHIFT_RIGHT, SHIFT_RIGHT, SHIFT_RIGHT},
         2,
         {2.6 - 0.05, 50.0}},
        {"an off-grid voltage goes to the next grid line up",
         {{0.0, 0.0}, {1.25, 25.0}, {2.51, 50.0}, {3.75, 75.0}, {5.0, 100.0}},
         {{Qt::Key_3}, SHIFT_RIGHT},
         2,
         {2.55, 50.0}},
        {"and down",
         {{0.0, 0.0}, {1.25, 25.0}, {2.51, 50.0}, {3.75, 75.0}, {5.0, 100.0}},
         {{Qt::Key_3}, SHIFT_LEFT},
         2,
         {2.5, 50.0}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        curve.set_points(c.start);
        // The editor keeps its chosen point between cases, so each case starts from the first
        // point; two Right keys then lead to index 2.
        press({{Qt::Key_1}});
        press(c.keys);
        EXPECT_EQ(curve.keyboard_point(), c.chosen);
        EXPECT_EQ(curve.get_points().at(c.chosen), c.moved);
        // A key may move the chosen point alone, so the others must still equal the starting
        // curve.
        for (std::size_t i = 0; i < c.start.size(); ++i) {
            if (i != c.chosen) {
                EXPECT_EQ(curve.get_points()[i], c.start[i]) << "point " << i << " moved";
            }
        }
    }
}

TEST_F(CurveKeysTest, OnlyAKeyThatMovesAPointCountsAsAnEdit) {
    curve.set_points(RISING);
    QSignalSpy edits(&curve, &CurveFrame::points_edited);
    // None of these keys moves a point: Key_5 chooses the last one, which is already at 100
    // percent and keeps its 5 V, and Left only chooses point 4.
    press({{Qt::Key_5}, {Qt::Key_Up}, SHIFT_RIGHT, {Qt::Key_Left}});
    EXPECT_EQ(edits.count(), 0);
    // Point 4 goes from 75 to 74 and then to 84 percent, one signal for each key.
    press({{Qt::Key_Down}, {Qt::Key_PageUp}});
    EXPECT_EQ(edits.count(), 2);
}

TEST_F(CurveKeysTest, ADisabledEditorTakesNoFocusAndIgnoresKeys) {
    curve.set_points(RISING);
    EXPECT_EQ(curve.fig->focusPolicy(), Qt::StrongFocus);
    curve.set_enabled(false);
    EXPECT_EQ(curve.fig->focusPolicy(), Qt::NoFocus);
    press({{Qt::Key_3}, {Qt::Key_Up}});
    EXPECT_EQ(curve.get_points(), RISING);
    curve.set_enabled(true);
    // The result is 51 and not 52, so the Up key sent while the editor was disabled was dropped
    // and not kept for later.
    press({{Qt::Key_3}, {Qt::Key_Up}});
    EXPECT_EQ(curve.get_points()[2], (CurvePoint{2.5, 51.0}));
}

TEST_F(CurveKeysTest, APressOnAPointChoosesItForTheKeys) {
    curve.set_points(RISING);
    // Press and release at the same place: the choice needs no movement, and it outlasts the
    // release.
    test::press(curve, test::pixel_of(curve, 3.75, 75.0));
    test::release(curve, test::pixel_of(curve, 3.75, 75.0));
    EXPECT_EQ(curve.keyboard_point(), 3U);
}

// The ring around the chosen point shows while the plot has focus: it
// changes the pixels around the point.
TEST_F(CurveKeysTest, TheChosenPointIsMarkedWhileThePlotHasFocus) {
    curve.set_points(RISING);
    // Keyboard focus takes effect only in the active window, so the test has to wait for
    // activation first.
    QApplication::setActiveWindow(&curve);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&curve));
    QTest::keyClick(curve.fig, Qt::Key_3);
    const QPoint at = test::pixel_of(curve, 2.5, 50.0).toPoint();
    // A square of 29 pixels with the point in its middle, 14 pixels to each side.
    const QRect around(at - QPoint(14, 14), QSize(29, 29));
    const auto drawn = [&] { return curve.fig->grab().toImage().copy(around); };
    // The window gave the plot focus when it became active.
    curve.fig->clearFocus();
    // Leaves time for the repaint without focus, since this picture is the reference for the
    // comparisons below.
    QTest::qWait(50);
    const QImage unfocused = drawn();
    curve.fig->setFocus(Qt::TabFocusReason);
    // The repaint may come after the focus change, so the test polls until the pixels differ and
    // does not compare just once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn() != unfocused; }));
    const QImage focused = drawn();
    QTest::keyClick(curve.fig, Qt::Key_4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn() != focused; })) << "the mark did not follow the choice";
    curve.fig->clearFocus();
    // Without focus the square must match the first picture pixel for pixel, so nothing of the
    // mark may be left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn() == unfocused; }));
}

// A chart a screen reader presents and operates: its points and keys in its
// description, the point the keys move (and how it differs from what the
// controller holds) as its value; before any curve, that there is none yet.
TEST_F(CurveKeysTest, ThePlotIsAChartThatSaysItsPointsItsKeysAndTheSelectedPoint) {
    QAccessibleInterface* plot = QAccessible::queryAccessibleInterface(curve.fig);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->role(), QAccessible::Chart);
    EXPECT_EQ(plot->text(QAccessible::Name), "Characteristic");
    EXPECT_EQ(plot->text(QAccessible::Description), NO_CHARACTERISTIC_TEXT);
    EXPECT_EQ(curve.fig->toolTip(), CURVE_KEYS_TEXT);
    curve.set_points(RISING);
    // Gives the editor the points the controller holds. They equal the shown ones here, so the
    // description contains no "changed" yet.
    curve.set_held_points(RISING);
    EXPECT_EQ(plot->text(QAccessible::Description),
              QString("Point 1: 0.00 V, 0 %; Point 2: 1.25 V, 25 %; Point 3: 2.50 V, 50 %; Point 4: 3.75 V, 75 %; "
                      "Point 5: 5.00 V, 100 %. ") +
                  CURVE_KEYS_TEXT);
    // Page Up takes point 2 from 25 to 35 percent and Shift+Right from 1.25 V to 1.30 V. The text
    // gives the new values first and then the held ones.
    press({{Qt::Key_2}, {Qt::Key_PageUp}, SHIFT_RIGHT});
    EXPECT_EQ(plot->text(QAccessible::Value), "Point 2: 1.30 V, 35 %, changed; the controller holds 1.25 V, 25 %");
    EXPECT_NE(plot->text(QAccessible::Description).indexOf("Point 2: 1.30 V, 35 %, changed; the controller holds"), -1);
    // Point 3 still equals the held point, so its value has no "changed" part.
    press({{Qt::Key_3}});
    EXPECT_EQ(plot->text(QAccessible::Value), "Point 3: 2.50 V, 50 %");
    // The description follows mouse edits as well as keys.
    test::drag(curve, 3, 3.5, 60.0);
    EXPECT_NE(plot->text(QAccessible::Description).indexOf("Point 4: 3.50 V, 60 %"), -1);
}

}  // namespace
}  // namespace halvex::app
