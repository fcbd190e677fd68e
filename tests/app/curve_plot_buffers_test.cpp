// What the curve editor's plot shows on screen, drawn at each paint, against
// the same plot drawn straight onto an image. The plot keeps no pixels of its
// own: a change to the points alone, without a replot, must show.
#include <QImage>

#include <cstdlib>

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include "app/look/app_config.hpp"
#include "plot_mouse.hpp"

namespace halvex::app {
namespace {

// Within the axes: drawn straight onto an image, the plot draws its tick
// labels afresh instead of from its cache of them, which places their glyphs
// a little differently.
QRect within_axes(const CurveFrame& curve) { return curve.fig->axisRect()->rect().adjusted(2, 2, -2, -2); }

QImage shown(const CurveFrame& curve) {
    return curve.fig->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(within_axes(curve));
}

QImage drawn_directly(const CurveFrame& curve) {
    const QImage image = curve.fig->toPixmap(curve.fig->width(), curve.fig->height()).toImage();
    return image.convertToFormat(QImage::Format_RGB32).copy(within_axes(curve));
}

struct ShownCase {
    const char* name;
    bool enabled;
    CurvePoints points;
};

TEST(CurvePlotBuffersTest, ThePlotShowsWhatItDrawsAfterAChangeOfPointsAlone) {
    const ShownCase cases[] = {
        {"enabled, a rising curve", true, {{0.0, 10.0}, {1.25, 30.0}, {2.5, 55.0}, {3.75, 80.0}, {5.0, 100.0}}},
        {"enabled, a zigzag", true, {{0.0, 90.0}, {1.0, 5.0}, {2.0, 95.0}, {4.0, 0.0}, {5.0, 60.0}}},
        {"disabled, faded", false, {{0.0, 0.0}, {1.25, 60.0}, {2.5, 20.0}, {3.75, 90.0}, {5.0, 100.0}}},
    };
    for (const ShownCase& shown_case : cases) {
        SCOPED_TRACE(shown_case.name);
        CurveFrame curve(nullptr);
        test::show_curve_frame(curve);
        // Drawn straight onto an image, the line is one path, without the
        // overlaps of its segments; the same here.
        curve.fig->setPlottingHint(QCP::phFastPolylines, false);
        curve.set_enabled(shown_case.enabled);
        curve.fig->replot();
        const QImage before = shown(curve);
        curve.set_points(shown_case.points);
        const QImage after = shown(curve);
        EXPECT_NE(after, before) << "the new points do not show";
        EXPECT_EQ(after, drawn_directly(curve));
    }
}

// A handle on the axes' corner (0 V, 0 %) is drawn whole, also where it
// lies beyond the axes: left of and below its centre, as right of and above.
TEST(CurvePlotBuffersTest, HandlesOnTheAxesEdgesAreDrawnWhole) {
    CurveFrame curve(nullptr);
    test::show_curve_frame(curve);
    curve.set_points({{0.0, 0.0}, {1.25, 25.0}, {2.5, 50.0}, {3.75, 75.0}, {5.0, 100.0}});
    curve.fig->replot();
    const QImage image = curve.fig->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint centre(qRound(curve.fig->xAxis->coordToPixel(0.0)), qRound(curve.fig->yAxis->coordToPixel(0.0)));
    const QColor marker(PLOT_COLOR);
    const auto is_marker = [&](QPoint at) {
        const QColor c = image.pixelColor(at);
        return std::abs(c.red() - marker.red()) < 40 && std::abs(c.green() - marker.green()) < 40 &&
               std::abs(c.blue() - marker.blue()) < 40;
    };
    constexpr int INSIDE_PX = 3;  // well within a handle's radius
    EXPECT_TRUE(is_marker(centre + QPoint(INSIDE_PX, -INSIDE_PX)));
    EXPECT_TRUE(is_marker(centre + QPoint(-INSIDE_PX, INSIDE_PX))) << "cut at the axes";
}

}  // namespace
}  // namespace halvex::app
