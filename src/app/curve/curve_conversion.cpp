/*
 * Converts curve points to device points and back, and keeps the device's exact millivolts for
 * points whose shown position is unchanged.
 */
#include "app/curve/curve_conversion.hpp"

#include <cmath>
#include <utility>
#include <vector>

namespace halvex::app {

// Voltages must not be negative, because they are cast to an unsigned type. The cast of the power
// drops any fraction.
protocol::ControlAnalogInCharacteristic convert_curve_points_to_char(const CurvePoints& points) {
    std::vector<protocol::ControlAnalogInCharacteristicPoint> device_points;
    for (const CurvePoint& point : points) {
        // Ties to even, as for every rounding of the curve's values.
        device_points.push_back({static_cast<std::uint32_t>(std::nearbyint(point.voltage * 1000.0)),
                                 static_cast<std::uint32_t>(point.power)});
    }
    return protocol::ControlAnalogInCharacteristic(std::move(device_points));
}

protocol::ControlAnalogInCharacteristic convert_curve_points_to_char(
    const CurvePoints& points, const protocol::ControlAnalogInCharacteristic& from_device) {
    protocol::ControlAnalogInCharacteristic converted = convert_curve_points_to_char(points);
    const CurvePoints shown = convert_char_to_curve_points(from_device);
    for (std::size_t i = 0; i < converted.points.size() && i < shown.size(); ++i) {
        // Compared as shown, not in millivolts: a device point at 2503 mV shows as 2.50 V, and
        // while it stays there 2503 is written back instead of 2500. Points beyond the device's
        // count keep their converted values.
        if (points[i] == shown[i]) {
            converted.points[i] = from_device.points[i];
        }
    }
    return converted;
}

CurvePoints convert_char_to_curve_points(const protocol::ControlAnalogInCharacteristic& characteristic) {
    CurvePoints points;
    for (const auto& point : characteristic.points) {
        points.push_back({round_to_decimals(point.v_in_mv / 1000.0, 2), static_cast<double>(point.fan_power_percent)});
    }
    return points;
}

}  // namespace halvex::app
