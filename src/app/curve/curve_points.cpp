#include "app/curve/curve_points.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace halvex::app {

CurvePoints initial_curve_points() { return {{0.0, 0.0}, {1.25, 0.0}, {2.5, 0.0}, {3.75, 0.0}, {5.0, 0.0}}; }

std::string fixed_decimal_text(double value, int decimals) {
    // to_chars in fixed form rounds the exact binary value correctly.
    std::array<char, 400> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    return {text.data(), written.ptr};
}

double round_to_decimals(double value, int decimals) {
    const std::string text = fixed_decimal_text(value, decimals);
    double rounded = value;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

namespace {

CurvePoint snapped(double voltage, double power) {
    voltage = std::clamp(voltage, 0.0, AXIS_X_MAX);
    power = std::clamp(power, 0.0, static_cast<double>(AXIS_Y_MAX));
    // nearbyint follows the default rounding mode: ties go to even.
    const double x = round_to_decimals(std::nearbyint(voltage / AXIS_X_RESOLUTION) * AXIS_X_RESOLUTION, 2);
    const double y = std::nearbyint(power);
    return {x, y};
}

// The pointer must move a whole grid step or a whole percent; the power
// bounds always pass so that the point follows the pointer beyond the axes.
bool moved_enough(const CurvePoint& current, const CurvePoint& target) {
    return std::abs(current.voltage - target.voltage) >= AXIS_X_RESOLUTION ||
           std::abs(current.power - target.power) >= AXIS_Y_RESOLUTION || target.power == 0.0 ||
           target.power == AXIS_Y_MAX;
}

double constrained_voltage(const CurvePoints& points, std::size_t index, double x) {
    if (index == 0) {
        return 0.0;
    }
    if (index == POINTS_NUMBER - 1) {
        return AXIS_X_MAX;
    }
    if (index + 1 < points.size() && x >= points[index + 1].voltage) {
        return points[index + 1].voltage - AXIS_X_RESOLUTION;
    }
    if (x <= points[index - 1].voltage) {
        return points[index - 1].voltage + AXIS_X_RESOLUTION;
    }
    return x;
}

}  // namespace

std::optional<CurvePoint> dragged_point(const CurvePoints& points, std::size_t index, double voltage, double power) {
    if (index >= points.size() || !moved_enough(points[index], snapped(voltage, power))) {
        return std::nullopt;
    }
    return placed_point(points, index, voltage, power);
}

CurvePoint placed_point(const CurvePoints& points, std::size_t index, double voltage, double power) {
    CurvePoint target = snapped(voltage, power);
    target.voltage = constrained_voltage(points, index, target.voltage);
    return target;
}

double grid_voltage_step(double voltage, int steps) {
    // A voltage a hair below a grid line (2.55 is 50.9999... steps) counts
    // as on it.
    constexpr double ON_GRID = 1e-6;
    const double position = voltage / AXIS_X_RESOLUTION;
    const double from = steps > 0 ? std::floor(position + ON_GRID) : std::ceil(position - ON_GRID);
    return round_to_decimals((from + steps) * AXIS_X_RESOLUTION, 2);
}

}  // namespace halvex::app
