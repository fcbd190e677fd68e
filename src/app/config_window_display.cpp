// Putting a configuration on screen, and the pickers' value hooks.
#include <cmath>

#include "app/config_window.hpp"

namespace halvex::app {

// Volts become whole millivolts: a point at 1.25 V and 40 % is stored as 1250 and 40.
protocol::ControlAnalogInCharacteristic ConfigWindow::convert_curve_points_to_char(const CurvePoints& points) {
    std::vector<protocol::ControlAnalogInCharacteristicPoint> device_points;
    for (const CurvePoint& point : points) {
        // Ties to even, as for every rounding of the curve's values.
        device_points.push_back({static_cast<std::uint32_t>(std::nearbyint(point.voltage * 1000.0)),
                                 static_cast<std::uint32_t>(point.power)});
    }
    return protocol::ControlAnalogInCharacteristic(std::move(device_points));
}

// Voltages are shown with two decimals, so 1234 mV appears as 1.23 V and would go back to the
// controller as 1230 mV.
CurvePoints ConfigWindow::convert_char_to_curve_points(const protocol::ControlAnalogInCharacteristic& characteristic) {
    CurvePoints points;
    for (const auto& point : characteristic.points) {
        points.push_back({round_to_decimals(point.v_in_mv / 1000.0, 2), static_cast<double>(point.fan_power_percent)});
    }
    return points;
}

void ConfigWindow::show_config(const protocol::MsgConfig& record) {
    // The index pairs each picker with its row in the settings table, so both must keep the same
    // order.
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        _settings->set_value(i, protocol::settings_table()[i].member_in(record).value);
    }
    _curve->set_points(convert_char_to_curve_points(record.control_analog_in_characteristic));
    // Has to come last. Writing the pickers runs their hooks, which compare with the former
    // baseline and may mark settings as changed; the new baseline clears those marks.
    _take_baseline();
}

// Runs for values set by show_config() as well as for the user's choices.
void ConfigWindow::_on_picker_value_written(std::size_t index) {
    if (index == CONTROL_INPUT_PICKER) {
        _on_control_input_changed();
    }
    _on_picker_changed(index);
}

// The editor works only for the voltage sensor's characteristic.
void ConfigWindow::_on_control_input_changed() {
    _curve->set_enabled(_settings->value(CONTROL_INPUT_PICKER) ==
                        protocol::value_of(protocol::ControlInput::ANALOG_CHANNEL));
}

}  // namespace halvex::app
