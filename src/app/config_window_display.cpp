// Putting a configuration on screen, and the pickers' value hooks.
#include <cmath>

#include <QComboBox>

#include "app/config_window.hpp"
#include "app/curve_frame.hpp"

namespace halvex::app {

protocol::ControlAnalogInCharacteristic ConfigWindow::convert_curve_points_to_char(const CurvePoints& points) {
    std::vector<protocol::ControlAnalogInCharacteristicPoint> device_points;
    for (const CurvePoint& point : points) {
        // Ties to even, as for every rounding of the curve's values.
        device_points.push_back({static_cast<std::uint32_t>(std::nearbyint(point.voltage * 1000.0)),
                                 static_cast<std::uint32_t>(point.power)});
    }
    return protocol::ControlAnalogInCharacteristic(std::move(device_points));
}

CurvePoints ConfigWindow::convert_char_to_curve_points(const protocol::ControlAnalogInCharacteristic& characteristic) {
    CurvePoints points;
    for (const auto& point : characteristic.points) {
        points.push_back({round_to_decimals(point.v_in_mv / 1000.0, 2), static_cast<double>(point.fan_power_percent)});
    }
    return points;
}

void ConfigWindow::show_config(const protocol::MsgConfig& record) {
    using namespace protocol;
    _set_picker_value(MOTOR_TYPE_PICKER, name_of(record.control_motor_type));
    _set_picker_value(CONTROL_INPUT_PICKER, display_text<ControlInput>(CONTROL_INPUT_DISPLAY, record.control_input));
    _set_picker_position(TEMPERATURE_PICKER, value_of(record.control_temp_preset));
    _set_picker_position(FUSE_PICKER, value_of(record.control_fuse_setting));
    _set_picker_value(BLDC_1_PICKER,
                      display_text<ControlBldcSetting>(BLDC_SETTING_DISPLAY, record.control_bldc_1_setting));
    _set_picker_value(BLDC_2_PICKER,
                      display_text<ControlBldcSetting>(BLDC_SETTING_DISPLAY, record.control_bldc_2_setting));
    _set_picker_value(RELAY_PICKER,
                      display_text<ControlRelaySetting>(RELAY_SETTING_DISPLAY, record.control_relay_setting));
    _set_picker_value(PWM_IN_POLARITY_PICKER,
                      display_text<ControlPwmInPolarity>(PWM_IN_POLARITY_DISPLAY, record.control_pwm_in_polarity));
    if (_curve) {
        _curve->set_points(convert_char_to_curve_points(record.control_analog_in_characteristic));
    }
    _take_baseline();
}

void ConfigWindow::_set_picker_value(std::size_t index, std::string_view text) {
    if (const QComboBox* picker = _pickers.at(index)) {
        _set_picker_position(index,
                             picker->findText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
    }
}

// A write that keeps the value changes no index and raises no signal of the
// picker's own, so the hooks are run here.
void ConfigWindow::_set_picker_position(std::size_t index, int position) {
    QComboBox* picker = _pickers.at(index);
    if (picker == nullptr) {
        return;
    }
    if (picker->currentIndex() == position) {
        _on_picker_value_written(index);
    } else {
        picker->setCurrentIndex(position);
    }
}

void ConfigWindow::_on_picker_value_written(std::size_t index) {
    if (index == CONTROL_INPUT_PICKER) {
        _on_control_input_changed();
    }
    _on_picker_changed(index);
}

void ConfigWindow::_on_control_input_changed() {
    const QComboBox* picker = _pickers[CONTROL_INPUT_PICKER];
    if (_curve && picker != nullptr) {
        const std::string_view analog =
            display_text<protocol::ControlInput>(CONTROL_INPUT_DISPLAY, protocol::ControlInput::ANALOG_CHANNEL);
        _curve->set_enabled(picker->currentText() ==
                            QString::fromUtf8(analog.data(), static_cast<qsizetype>(analog.size())));
    }
}

}  // namespace halvex::app
