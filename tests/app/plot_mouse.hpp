// Mouse gestures on the curve editor's plot, made of real mouse events.
#pragma once

#include <QPoint>
#include <QPointF>

#include "app/curve/curve_frame.hpp"

namespace halvex::app::test {

// Shows the editor at a fixed size and waits until it is on screen and laid out.
void show_curve_frame(CurveFrame& curve);

// Pixel position on the plot of a data position.
QPointF pixel_of(const CurveFrame& curve, double voltage, double power);

// A pixel position whose data position is exactly (voltage, power), found by
// stepping through neighbouring doubles: for values halfway between grid steps.
QPointF exact_pixel_of(const CurveFrame& curve, double voltage, double power);

void press(CurveFrame& curve, QPointF position, Qt::MouseButton button = Qt::LeftButton);
// A move with the button held; sub-pixel positions are delivered as they are.
void move(CurveFrame& curve, QPointF position);
void release(CurveFrame& curve, QPointF position, Qt::MouseButton button = Qt::LeftButton);

// Press on the point, move to the data position, release there.
void drag(CurveFrame& curve, std::size_t point, double voltage, double power);

}  // namespace halvex::app::test
