/*
 * Drives the curve editor with simulated mouse input and checks how pointer positions become
 * points: end points keep their voltage, inner points stay on a 0.05 V grid between their
 * neighbours, and power is rounded and kept within 0 to 100. Tests convert curve coordinates to
 * pixels, press, move and release, then read the points or their texts back. The later tests check
 * the disabled look and measure whether the texts keep clear of the curve, of each other and of
 * the plot's edge. Pixel positions depend on the layout, so the frame is shown first and replotted
 * after a resize.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include "app/look/app_config.hpp"
#include "curve_clearance.hpp"
#include "plot_mouse.hpp"

namespace halvex::app {
namespace {

using test::drag;
using test::exact_pixel_of;
using test::move;
using test::pixel_of;
using test::press;
using test::release;

class CurveFrameTest : public ::testing::Test {
protected:
    void SetUp() override { test::show_curve_frame(curve); }

    // Replaces one point through set_points, which takes the values as given: no grid and no
    // neighbour limit applies, so a test can start from an off-grid voltage such as 2.53. An index
    // out of range throws.
    void set_point(std::size_t index, CurvePoint point) {
        CurvePoints points = curve.get_points();
        points.at(index) = point;
        curve.set_points(points);
    }

    [[nodiscard]] CurvePoint point(std::size_t index) const { return curve.get_points().at(index); }

    CurveFrame curve{nullptr};
};

TEST_F(CurveFrameTest, StartsWithFivePointsAtZeroPower) {
    const CurvePoints expected{{0.0, 0.0}, {1.25, 0.0}, {2.5, 0.0}, {3.75, 0.0}, {5.0, 0.0}};
    EXPECT_EQ(curve.get_points(), expected);
    EXPECT_EQ(curve.annotation(0)->text(), "(0.00, 0)");
    EXPECT_EQ(curve.annotation(3)->text(), "(3.75, 0)");
    EXPECT_EQ(curve.fig->xAxis->range(), QCPRange(0.0, 5.0));
    EXPECT_EQ(curve.fig->yAxis->range(), QCPRange(0.0, 100.0));
    EXPECT_EQ(curve.fig->xAxis->label(), "Uin [V]");
    EXPECT_EQ(curve.fig->yAxis->label(), "Power [%]");
}

TEST_F(CurveFrameTest, EndPointsKeepTheirVoltageAndFollowInPower) {
    // The pointer goes to 1.0 V, but the first point takes only the 40 percent from it and stays
    // at 0 V.
    drag(curve, 0, 1.0, 40.0);
    EXPECT_EQ(point(0), (CurvePoint{0.0, 40.0}));
    drag(curve, 4, 3.0, 70.0);
    EXPECT_EQ(point(4), (CurvePoint{5.0, 70.0}));
}

TEST_F(CurveFrameTest, InnerPointStopsOneGridStepBeforeItsNeighbours) {
    // The pointer asks for 4.5 V, beyond the right neighbour at 3.75 V, so the point stops one
    // step short at 3.70 V. The second drag asks for 0.2 V and stops one step above the left
    // neighbour, at 1.30 V.
    drag(curve, 2, 4.5, 50.0);
    EXPECT_EQ(point(2), (CurvePoint{3.75 - 0.05, 50.0}));
    EXPECT_EQ(curve.annotation(2)->text(), "(3.70, 50)");
    drag(curve, 2, 0.2, 50.0);
    EXPECT_EQ(point(2), (CurvePoint{1.25 + 0.05, 50.0}));
    EXPECT_EQ(curve.annotation(2)->text(), "(1.30, 50)");
}

TEST_F(CurveFrameTest, VoltageSnapsToTheGrid) {
    // 2.012 V is 40.24 grid steps and goes to step 40, which is 2.0 V; 2.163 V is 43.26 steps and
    // goes to step 43, which is 2.15 V.
    drag(curve, 2, 2.0 + 0.012, 30.0);
    EXPECT_EQ(point(2), (CurvePoint{2.0, 30.0}));
    drag(curve, 2, 2.163, 30.0);
    EXPECT_EQ(point(2), (CurvePoint{2.15, 30.0}));
}

TEST_F(CurveFrameTest, PowerRoundsHalvesToEven) {
    struct Case {
        double pointer_power;
        double power;
    };
    for (const Case c : {Case{50.5, 50.0}, Case{51.5, 52.0}, Case{99.5, 100.0}}) {
        // Each case starts again from 10 percent, so the press below finds the point and the move
        // is far enough to change its power.
        set_point(2, {2.5, 10.0});
        press(curve, pixel_of(curve, 2.5, 10.0));
        // The position keeps its fraction of a pixel: rounded to a whole pixel it would miss the
        // half percent, and the case would no longer be a tie. The assertion after it makes sure
        // that the axis maps it back to exactly that half.
        const QPointF target = exact_pixel_of(curve, 2.5, c.pointer_power);
        ASSERT_EQ(curve.fig->yAxis->pixelToCoord(target.y()), c.pointer_power);
        move(curve, target);
        release(curve, target);
        EXPECT_EQ(point(2).power, c.power) << c.pointer_power;
    }
}

// Above the axes the power is clamped to 100 and the point is moved even
// though its power does not change: here that puts an off-grid voltage on it.
TEST_F(CurveFrameTest, PointerAboveTheAxesGivesFullPowerEveryTime) {
    set_point(2, {2.53, 100.0});
    press(curve, pixel_of(curve, 2.53, 100.0));
    const QRect axes = curve.fig->axisRect()->rect();
    // 2.53 V is 50.6 grid steps, so the point lands on step 51, which is 2.55 V, while its power
    // stays at 100. Below the axes the power becomes 0 in the same way.
    move(curve, QPointF(pixel_of(curve, 2.53, 100.0).x(), axes.top() - 30));
    EXPECT_EQ(point(2), (CurvePoint{2.55, 100.0}));
    move(curve, QPointF(pixel_of(curve, 2.5, 0.0).x(), axes.bottom() + 30));
    EXPECT_EQ(point(2), (CurvePoint{2.5, 0.0}));
    release(curve, pixel_of(curve, 2.5, 0.0));
}

TEST_F(CurveFrameTest, SmallMovesLeaveThePoint) {
    set_point(2, {2.5, 40.0});
    press(curve, pixel_of(curve, 2.5, 40.0));
    // 0.02 V is less than half a grid step and 40.3 rounds to 40, so both values come out as they
    // were.
    move(curve, pixel_of(curve, 2.52, 40.3));
    EXPECT_EQ(point(2), (CurvePoint{2.5, 40.0}));
    release(curve, pixel_of(curve, 2.52, 40.3));
}

TEST_F(CurveFrameTest, PressAwayFromPointsSelectsNothingAndReleaseEndsTheDrag) {
    press(curve, pixel_of(curve, 2.0, 60.0));
    EXPECT_FALSE(curve.selected_point());
    move(curve, pixel_of(curve, 1.0, 80.0));
    EXPECT_EQ(curve.get_points(), initial_curve_points());
    // The right button grabs a point just as the left one does, and its release lets go again, so
    // the move that follows has no point to act on.
    press(curve, pixel_of(curve, 1.25, 0.0), Qt::RightButton);
    EXPECT_EQ(curve.selected_point(), 1u);
    release(curve, pixel_of(curve, 1.25, 0.0), Qt::RightButton);
    EXPECT_FALSE(curve.selected_point());
    move(curve, pixel_of(curve, 1.0, 80.0));
    EXPECT_EQ(curve.get_points(), initial_curve_points());
}

// A second press soon after a click reaches the plot as a double-click; it
// must grab the point like any press.
TEST_F(CurveFrameTest, PressRightAfterAClickGrabsThePoint) {
    set_point(2, {2.5, 30.0});
    const QPointF at = pixel_of(curve, 2.5, 30.0);
    press(curve, at);
    release(curve, at);
    // What the widget gets for the second press of the pair.
    QTest::mouseDClick(curve.fig, Qt::LeftButton, {}, at.toPoint());
    // The point follows this move only if the double-click selected it.
    const QPointF target = pixel_of(curve, 2.5, 60.0);
    move(curve, target);
    release(curve, target);
    EXPECT_EQ(point(2), (CurvePoint{2.5, 60.0}));
}

TEST_F(CurveFrameTest, OfTwoPointsInReachTheLowerIndexIsPicked) {
    curve.set_points({{0.0, 50.0}, {0.05, 50.0}, {2.5, 0.0}, {3.75, 0.0}, {5.0, 0.0}});
    // The pointer is exactly on point 1, yet point 0, one grid step away, is picked: the first
    // point in reach wins, not the nearest.
    press(curve, pixel_of(curve, 0.05, 50.0));
    EXPECT_EQ(curve.selected_point(), 0u);
    release(curve, pixel_of(curve, 0.05, 50.0));
}

TEST_F(CurveFrameTest, DisabledEditorIgnoresPressesAndMotion) {
    curve.set_enabled(false);
    drag(curve, 2, 3.0, 60.0);
    EXPECT_EQ(curve.get_points(), initial_curve_points());
    // A selection made while enabled survives disabling, but motion is ignored.
    curve.set_enabled(true);
    press(curve, pixel_of(curve, 2.5, 0.0));
    curve.set_enabled(false);
    move(curve, pixel_of(curve, 3.0, 60.0));
    EXPECT_EQ(curve.get_points(), initial_curve_points());
    release(curve, pixel_of(curve, 3.0, 60.0));
}

TEST_F(CurveFrameTest, DisablingFadesPointsAndDarkensTheAxes) {
    curve.set_enabled(false);
    // An alpha of 64 out of 255 is about a quarter of full opacity. The axis labels stay fully
    // opaque, and enabling the editor again brings back the configured colours.
    EXPECT_EQ(curve.line()->pen().color().alpha(), 64);
    EXPECT_EQ(curve.annotation(0)->color().alpha(), 64);
    EXPECT_EQ(curve.fig->axisRect()->backgroundBrush().color(), QColor(PLOT_DISABLED_BG_COLOR));
    EXPECT_EQ(curve.fig->xAxis->labelColor().alpha(), 255);
    curve.set_enabled(true);
    EXPECT_EQ(curve.line()->pen().color(), QColor(PLOT_COLOR));
    EXPECT_EQ(curve.annotation(0)->color(), QColor(PLOT_TEXT_COLOR));
    EXPECT_EQ(curve.fig->axisRect()->backgroundBrush().color(), QColor(PLOT_BG_COLOR));
}

// Where the text of a point goes when nothing is in its way: its box ends at
// the point (starts there at 0 V), its baseline 15 points above the point, or
// 20 points below it from a power of 90 up.
struct UsualPlaceCase {
    CurvePoints curve;
    std::size_t index;
    const char* text;
    // Chooses the corner that is compared: the bottom left one for a text that starts at its
    // point, else the bottom right one.
    bool starts_at_point;
    double offset_pt;  // upwards
};

TEST_F(CurveFrameTest, ATextWhoseUsualPlaceIsFreeStaysThere) {
    // Each case tests a text that has room at its usual place. Powers of 89 and 90 stand on both
    // sides of the limit where the text moves from above the point to below it.
    const UsualPlaceCase cases[] = {
        {{{0.0, 0.0}, {1.25, 25.0}, {2.5, 25.0}, {3.75, 25.0}, {5.0, 25.0}}, 1, "(1.25, 25)", false, 15},
        {{{0.0, 95.0}, {1.25, 95.0}, {2.5, 95.0}, {3.75, 95.0}, {5.0, 95.0}}, 0, "(0.00, 95)", true, -20},
        {{{0.0, 90.0}, {1.25, 90.0}, {2.5, 90.0}, {3.75, 90.0}, {5.0, 90.0}}, 2, "(2.50, 90)", false, -20},
        {{{0.0, 89.0}, {1.25, 89.0}, {2.5, 89.0}, {3.75, 89.0}, {5.0, 89.0}}, 3, "(3.75, 89)", false, 15},
    };
    for (const UsualPlaceCase& c : cases) {
        curve.set_points(c.curve);
        const QCPItemText* text = curve.annotation(c.index);
        EXPECT_EQ(text->text(), c.text);
        const QFontMetricsF metrics(text->font());
        const QPointF point = pixel_of(curve, c.curve[c.index].voltage, c.curve[c.index].power);
        const QPointF box_corner =
            c.starts_at_point ? text->bottomLeft->pixelPosition() : text->bottomRight->pixelPosition();
        EXPECT_NEAR(box_corner.x(), point.x(), 1.0) << c.text;
        // The box's bottom less the descent is the baseline. Pixel y grows downwards, so an upward
        // offset is subtracted: 15 points at 100 dots per inch put the baseline 20.8 pixels above
        // the point, and -20 puts it 27.8 pixels below.
        EXPECT_NEAR(box_corner.y() - metrics.descent(), point.y() - c.offset_pt * 100.0 / 72.0, 1.0) << c.text;
    }
}

QRectF text_box(const QCPItemText& text) {
    return QRectF(text.topLeft->pixelPosition(), text.bottomRight->pixelPosition());
}

// Checks each text against the plot's edge, the circles and segments of the whole curve, and the
// other texts. Annotation i must belong to point i, and the layout must be current, since all
// distances are in pixels.
void expect_texts_clear(CurveFrame& curve, const std::string& name) {
    const QRectF plot = curve.fig->rect();
    std::vector<QPointF> centres;
    for (const CurvePoint& p : curve.get_points()) {
        centres.push_back(pixel_of(curve, p.voltage, p.power));
    }
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const QRectF box = text_box(*curve.annotation(i));
        SCOPED_TRACE(name + " " + curve.annotation(i)->text().toStdString());
        EXPECT_TRUE(plot.contains(box)) << "crosses the plot's edge";
        for (std::size_t j = 0; j < centres.size(); ++j) {
            EXPECT_FALSE(box.contains(centres[j])) << "covers point " << j;
            // Passing the same centre twice makes a segment of no length, so this is the distance
            // from the box to a single point. It must exceed the circle's radius of about 6.9
            // pixels.
            EXPECT_GT(test::box_to_segment(box, centres[j], centres[j]), test::CIRCLE_RADIUS_PX)
                << "touches circle " << j;
            // The last point has no segment after it.
            if (j + 1 < centres.size()) {
                EXPECT_GT(test::box_to_segment(box, centres[j], centres[j + 1]), test::LINE_HALF_WIDTH_PX)
                    << "touches segment " << j;
            }
            if (j != i) {
                EXPECT_FALSE(box.intersects(text_box(*curve.annotation(j)))) << "overlaps text " << j;
            }
        }
    }
}

struct CrowdedCase {
    const char* name;
    CurvePoints points;
};

TEST_F(CurveFrameTest, TextsNeverCoverEachOtherTheCurveOrTheAxesEdge) {
    const CrowdedCase cases[] = {
        {"flat at zero", initial_curve_points()},
        {"rising to the corner", {{0.0, 0.0}, {1.25, 25.0}, {2.5, 50.0}, {3.75, 75.0}, {5.0, 100.0}}},
        {"full power", {{0.0, 100.0}, {1.25, 100.0}, {2.5, 100.0}, {3.75, 100.0}, {5.0, 100.0}}},
        {"zigzag", {{0.0, 0.0}, {1.25, 100.0}, {2.5, 0.0}, {3.75, 100.0}, {5.0, 0.0}}},
        {"steep start", {{0.0, 0.0}, {0.5, 100.0}, {2.5, 60.0}, {4.5, 95.0}, {5.0, 100.0}}},
        {"bunched", {{0.0, 20.0}, {0.6, 30.0}, {1.2, 40.0}, {4.0, 90.0}, {5.0, 90.0}}},
    };
    // Texts keep their size while the curve shrinks or grows with the plot, so room that exists at
    // 900x420 can be missing at 380x330.
    for (const QSize size : {QSize(600, 600), QSize(380, 330), QSize(900, 420)}) {
        curve.resize(size);
        // Lets the resize reach the plot before the replot, so that the new layout is used for the
        // positions measured below.
        QTest::qWait(20);
        curve.fig->replot();
        for (const CrowdedCase& c : cases) {
            // No replot is asked for here, so set_points itself has to leave the texts in their
            // final places.
            curve.set_points(c.points);
            expect_texts_clear(curve, std::string(c.name) + " at " + std::to_string(size.width()) + "x" +
                                          std::to_string(size.height()));
        }
    }
}

TEST_F(CurveFrameTest, SurplusAnnotationsAreHidden) {
    // Five texts exist from the start. With two points the other three are hidden but not removed,
    // so annotation(4) can still be asked for.
    curve.set_points({{0.0, 10.0}, {5.0, 20.0}});
    EXPECT_TRUE(curve.annotation(1)->visible());
    EXPECT_FALSE(curve.annotation(2)->visible());
    EXPECT_FALSE(curve.annotation(4)->visible());
}

}  // namespace
}  // namespace halvex::app
