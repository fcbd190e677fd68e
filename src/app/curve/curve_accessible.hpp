// What assistive technology hears of the curve editor: a chart it can
// operate, its keys, its points, and the point the keys move as its value.
#pragma once

#include <optional>
#include <string>

#include "app/curve/curve_points.hpp"

class QWidget;

namespace halvex::app {

// The keys, as the tooltip and the description name them.
inline constexpr const char* CURVE_KEYS_TEXT =
    "Keys: 1 to 5 or Left and Right choose a point; Up and Down change its power by 1 %, Page Up and Page Down "
    "by 10 %; Shift+Left and Shift+Right move its voltage.";
inline constexpr const char* NO_CHARACTERISTIC_TEXT = "No characteristic yet: START reads it from the controller.";

// "Point 3: 2.60 V, 40 %", and after it ", changed; the controller holds
// 2.50 V, 50 %" when held differs.
[[nodiscard]] std::string point_said(std::size_t index, const CurvePoint& point, const std::optional<CurvePoint>& held);

// The plot's words for assistive technology: what the whole of it says
// (its points, or that there is none yet, and its keys), and the point the
// keys move, said as the chart's value.
[[nodiscard]] std::string curve_said(const CurvePoints& points, const std::optional<CurvePoints>& held);

// Presents the plot as a chart (a factory installed once for the process).
void present_plot_as_chart(QWidget& plot);
// The chart's value: the point the keys move; tells assistive technology.
void tell_selected_point(QWidget& plot, const std::string& text);

}  // namespace halvex::app
