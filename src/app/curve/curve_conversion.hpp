// The characteristic between the curve editor and the controller: the
// editor's points in volts and percent, the device's in millivolts.
#pragma once

#include "app/curve/curve_points.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::app {

// One device point per curve point: the voltage in millivolts rounded to the
// nearest (ties to even), the power as a whole number.
protocol::ControlAnalogInCharacteristic convert_curve_points_to_char(const CurvePoints& points);
// As above, except that a point the editor still shows as it showed
// from_device's point at the same place is written with from_device's
// millivolts: only a point the user moved snaps to the editor's grid.
protocol::ControlAnalogInCharacteristic convert_curve_points_to_char(
    const CurvePoints& points, const protocol::ControlAnalogInCharacteristic& from_device);
// One curve point per device point, the voltage rounded to 10 mV (ties to
// even on the exact double value).
CurvePoints convert_char_to_curve_points(const protocol::ControlAnalogInCharacteristic& characteristic);

}  // namespace halvex::app
