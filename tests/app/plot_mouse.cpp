/*
 * Turns positions in voltage and power into pixels through the plot's axes and delivers them to
 * the plot widget as mouse events. A gesture is press, move, release, in that order, and the frame
 * must have been shown first so that the axes have their final size.
 */
#include "plot_mouse.hpp"

#include <cmath>
#include <limits>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <qcustomplot.h>

namespace halvex::app::test {

namespace {

// Converting to a pixel and back can miss the value by rounding. This tries neighbouring doubles
// outwards in both directions until one converts back exactly. Near pixel 300, 100000 steps cover
// only about 6e-9 of a pixel; if none matches, the plain conversion is returned.
double exact_pixel(const QCPAxis& axis, double value) {
    const double start = axis.coordToPixel(value);
    double up = start;
    double down = start;
    for (int step = 0; step < 100000; ++step) {
        if (axis.pixelToCoord(up) == value) {
            return up;
        }
        if (axis.pixelToCoord(down) == value) {
            return down;
        }
        up = std::nextafter(up, std::numeric_limits<double>::infinity());
        down = std::nextafter(down, -std::numeric_limits<double>::infinity());
    }
    return start;
}

}  // namespace

void show_curve_frame(CurveFrame& curve) {
    curve.resize(600, 600);
    curve.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&curve));
    // Lays the axes out for the new size, on which the pixel conversions depend.
    curve.fig->replot();
}

QPointF pixel_of(const CurveFrame& curve, double voltage, double power) {
    return {curve.fig->xAxis->coordToPixel(voltage), curve.fig->yAxis->coordToPixel(power)};
}

QPointF exact_pixel_of(const CurveFrame& curve, double voltage, double power) {
    return {exact_pixel(*curve.fig->xAxis, voltage), exact_pixel(*curve.fig->yAxis, power)};
}

void press(CurveFrame& curve, QPointF position, Qt::MouseButton button) {
    QTest::mousePress(curve.fig, button, {}, position.toPoint());
}

void move(CurveFrame& curve, QPointF position) {
    // QTest takes whole pixels only. A fractional position is sent as a handmade event instead,
    // with the left button listed as held so that it counts as a drag.
    if (position == QPointF(position.toPoint())) {
        QTest::mouseMove(curve.fig, position.toPoint());
        return;
    }
    QMouseEvent event(QEvent::MouseMove, position, curve.fig->mapToGlobal(position), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(curve.fig, &event);
}

void release(CurveFrame& curve, QPointF position, Qt::MouseButton button) {
    QTest::mouseRelease(curve.fig, button, {}, position.toPoint());
}

void drag(CurveFrame& curve, std::size_t point, double voltage, double power) {
    const CurvePoint start = curve.get_points().at(point);
    press(curve, pixel_of(curve, start.voltage, start.power));
    const QPointF target = pixel_of(curve, voltage, power);
    move(curve, target);
    release(curve, target);
}

}  // namespace halvex::app::test
