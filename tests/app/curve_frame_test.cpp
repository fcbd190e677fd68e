#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include "app/app_config.hpp"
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
    drag(curve, 0, 1.0, 40.0);
    EXPECT_EQ(point(0), (CurvePoint{0.0, 40.0}));
    drag(curve, 4, 3.0, 70.0);
    EXPECT_EQ(point(4), (CurvePoint{5.0, 70.0}));
}

TEST_F(CurveFrameTest, InnerPointStopsOneGridStepBeforeItsNeighbours) {
    drag(curve, 2, 4.5, 50.0);
    EXPECT_EQ(point(2), (CurvePoint{3.75 - 0.05, 50.0}));
    EXPECT_EQ(curve.annotation(2)->text(), "(3.70, 50)");
    drag(curve, 2, 0.2, 50.0);
    EXPECT_EQ(point(2), (CurvePoint{1.25 + 0.05, 50.0}));
    EXPECT_EQ(curve.annotation(2)->text(), "(1.30, 50)");
}

TEST_F(CurveFrameTest, VoltageSnapsToTheGrid) {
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
        set_point(2, {2.5, 10.0});
        press(curve, pixel_of(curve, 2.5, 10.0));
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
    move(curve, QPointF(pixel_of(curve, 2.53, 100.0).x(), axes.top() - 30));
    EXPECT_EQ(point(2), (CurvePoint{2.55, 100.0}));
    move(curve, QPointF(pixel_of(curve, 2.5, 0.0).x(), axes.bottom() + 30));
    EXPECT_EQ(point(2), (CurvePoint{2.5, 0.0}));
    release(curve, pixel_of(curve, 2.5, 0.0));
}

TEST_F(CurveFrameTest, SmallMovesLeaveThePoint) {
    set_point(2, {2.5, 40.0});
    press(curve, pixel_of(curve, 2.5, 40.0));
    move(curve, pixel_of(curve, 2.52, 40.3));
    EXPECT_EQ(point(2), (CurvePoint{2.5, 40.0}));
    release(curve, pixel_of(curve, 2.52, 40.3));
}

TEST_F(CurveFrameTest, PressAwayFromPointsSelectsNothingAndReleaseEndsTheDrag) {
    press(curve, pixel_of(curve, 2.0, 60.0));
    EXPECT_FALSE(curve.selected_point());
    move(curve, pixel_of(curve, 1.0, 80.0));
    EXPECT_EQ(curve.get_points(), initial_curve_points());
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
    const QPointF target = pixel_of(curve, 2.5, 60.0);
    move(curve, target);
    release(curve, target);
    EXPECT_EQ(point(2), (CurvePoint{2.5, 60.0}));
}

TEST_F(CurveFrameTest, OfTwoPointsInReachTheLowerIndexIsPicked) {
    curve.set_points({{0.0, 50.0}, {0.05, 50.0}, {2.5, 0.0}, {3.75, 0.0}, {5.0, 0.0}});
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
    EXPECT_EQ(curve.line()->pen().color().alpha(), 64);
    EXPECT_EQ(curve.annotation(0)->color().alpha(), 64);
    EXPECT_EQ(curve.fig->axisRect()->backgroundBrush().color(), QColor(PLOT_DISABLED_BG_COLOR));
    EXPECT_EQ(curve.fig->xAxis->labelColor().alpha(), 255);
    curve.set_enabled(true);
    EXPECT_EQ(curve.line()->pen().color(), QColor(PLOT_COLOR));
    EXPECT_EQ(curve.annotation(0)->color(), QColor(PLOT_TEXT_COLOR));
    EXPECT_EQ(curve.fig->axisRect()->backgroundBrush().color(), QColor(PLOT_BG_COLOR));
}

TEST_F(CurveFrameTest, AnnotationsTextAlignmentAndOffset) {
    curve.set_points({{0.0, 95.0}, {1.25, 25.0}, {2.5, 90.0}, {3.75, 89.0}, {5.0, 0.0}});
    const double descent = QFontMetricsF(curve.annotation(0)->font()).descent();
    const double point_px = 100.0 / 72.0;
    struct Case {
        std::size_t index;
        const char* text;
        Qt::Alignment horizontal;
        double offset_pt;  // upwards
    };
    const Case cases[] = {{0, "(0.00, 95)", Qt::AlignLeft, -20},
                          {1, "(1.25, 25)", Qt::AlignRight, 15},
                          {2, "(2.50, 90)", Qt::AlignRight, -20},
                          {3, "(3.75, 89)", Qt::AlignRight, 15}};
    for (const Case& c : cases) {
        const QCPItemText* text = curve.annotation(c.index);
        EXPECT_EQ(text->text(), c.text);
        EXPECT_EQ(text->positionAlignment() & Qt::AlignHorizontal_Mask, c.horizontal) << c.text;
        EXPECT_NEAR(text->position->coords().y(), -c.offset_pt * point_px + descent, 1e-9) << c.text;
        EXPECT_EQ(text->position->parentAnchor()->pixelPosition(),
                  pixel_of(curve, curve.get_points()[c.index].voltage, curve.get_points()[c.index].power));
    }
}

TEST_F(CurveFrameTest, SurplusAnnotationsAreHidden) {
    curve.set_points({{0.0, 10.0}, {5.0, 20.0}});
    EXPECT_TRUE(curve.annotation(1)->visible());
    EXPECT_FALSE(curve.annotation(2)->visible());
    EXPECT_FALSE(curve.annotation(4)->visible());
}

}  // namespace
}  // namespace halvex::app
