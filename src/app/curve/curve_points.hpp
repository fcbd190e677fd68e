// The characteristic as the curve editor and the window exchange it: ordered
// points of (input voltage in V, fan power in %), and the drag rules that move
// one of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace halvex::app {

inline constexpr double AXIS_X_RESOLUTION = 0.05;
inline constexpr double AXIS_Y_RESOLUTION = 1;
inline constexpr double AXIS_X_MAX = 5.0;
inline constexpr double AXIS_Y_MAX = 100;
inline constexpr std::size_t POINTS_NUMBER = 5;

struct CurvePoint {
    double voltage = 0.0;
    double power = 0.0;
    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

using CurvePoints = std::vector<CurvePoint>;

// (0, 0), (1.25, 0), (2.5, 0), (3.75, 0), (5, 0).
CurvePoints initial_curve_points();

// value rounded to the given number of decimals as its exact binary value
// reads in decimal, an exact tie going to the even digit (0.125 -> 0.12).
double round_to_decimals(double value, int decimals);
// value in fixed notation with the given number of decimals, rounded the same way.
std::string fixed_decimal_text(double value, int decimals);

// Where the pointer at (voltage, power) in data coordinates puts point index:
// snapped to the grid, clamped to the axes, the end points held at 0 V and
// AXIS_X_MAX, inner points kept off their neighbours. None when the pointer
// has not moved far enough from the point to change it.
std::optional<CurvePoint> dragged_point(const CurvePoints& points, std::size_t index, double voltage, double power);

// The drag's rules without its threshold: where (voltage, power) puts point
// index, snapped, clamped and kept in order. For keys, which always move.
CurvePoint placed_point(const CurvePoints& points, std::size_t index, double voltage, double power);

// The grid voltage `steps` grid steps from voltage: one step up from an
// off-grid 2.51 V is 2.55 V, one step down 2.50 V.
double grid_voltage_step(double voltage, int steps);

}  // namespace halvex::app
