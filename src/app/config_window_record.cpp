// The configuration record that the screen describes, for writing.
#include <QComboBox>

#include "app/config_window.hpp"
#include "core/errors.hpp"

namespace halvex::app {

namespace {

const QComboBox& existing_picker(const QComboBox* picker) {
    if (picker == nullptr) {
        throw InvalidValueError("The settings pickers no longer exist.");
    }
    return *picker;
}

}  // namespace

std::string ConfigWindow::_picker_text(std::size_t index) const {
    return existing_picker(_pickers.at(index)).currentText().toStdString();
}

unsigned ConfigWindow::_picker_position(std::size_t index) const {
    const int position = existing_picker(_pickers.at(index)).currentIndex();
    if (position < 0) {
        std::string label = picker_definitions().at(index).label;
        if (!label.empty() && label.back() == ':') {
            label.pop_back();
        }
        throw InvalidValueError("No choice is selected for " + label + ".");
    }
    return static_cast<unsigned>(position);
}

// The curve always comes from the editor, also while it is disabled.
protocol::MsgConfig ConfigWindow::_record_from_screen() const {
    using namespace protocol;
    if (!_curve) {
        throw InvalidValueError("The curve editor no longer exists.");
    }
    return MsgConfig(
        MsgConfigStatus::STATUS_OK, from_name<ControlMotorType>(_picker_text(MOTOR_TYPE_PICKER)),
        from_display_text<ControlInput>(CONTROL_INPUT_DISPLAY, _picker_text(CONTROL_INPUT_PICKER)),
        from_value<ControlTemperaturePreset>(_picker_position(TEMPERATURE_PICKER)),
        from_value<ControlFuseSetting>(_picker_position(FUSE_PICKER)),
        from_display_text<ControlBldcSetting>(BLDC_SETTING_DISPLAY, _picker_text(BLDC_1_PICKER)),
        from_display_text<ControlBldcSetting>(BLDC_SETTING_DISPLAY, _picker_text(BLDC_2_PICKER)),
        from_display_text<ControlRelaySetting>(RELAY_SETTING_DISPLAY, _picker_text(RELAY_PICKER)),
        from_display_text<ControlPwmInPolarity>(PWM_IN_POLARITY_DISPLAY, _picker_text(PWM_IN_POLARITY_PICKER)),
        convert_curve_points_to_char(_curve->get_points()));
}

}  // namespace halvex::app
