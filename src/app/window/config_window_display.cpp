// A configuration between the screen and the controller: putting one on
// screen, the pickers' value hooks, and the record the screen describes for
// writing, in which each picker's byte is its chosen item's data, never its
// text.
#include "app/curve/curve_conversion.hpp"
#include "app/window/config_window.hpp"
#include "core/errors.hpp"

namespace halvex::app {

void ConfigWindow::show_config(const protocol::MsgConfig& record) {
    _controller->set_baseline(record);
    _put_on_screen(record);
    _take_baseline();
}

void ConfigWindow::_put_on_screen(const protocol::MsgConfig& record) {
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        _settings->set_value(i, protocol::settings_table()[i].member_in(record).value);
    }
    _curve->set_points(convert_char_to_curve_points(record.control_analog_in_characteristic));
    _device_characteristic = record.control_analog_in_characteristic;
}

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

std::uint8_t ConfigWindow::_picker_value(std::size_t index) const {
    const std::optional<std::uint8_t> value = _settings->value(index);
    if (!value) {
        std::string label = picker_definitions().at(index).label;
        if (!label.empty() && label.back() == ':') {
            label.pop_back();
        }
        throw InvalidValueError("No choice is selected for " + label + ".");
    }
    return *value;
}

// The curve always comes from the editor, also while it is disabled; the
// points the user left alone keep the controller's own millivolts.
protocol::MsgConfig ConfigWindow::record_from_screen() const {
    protocol::MsgConfig record;
    record.config_status = protocol::MsgConfigStatus::STATUS_OK;
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        protocol::settings_table()[i].store(record, _picker_value(i));
    }
    record.control_analog_in_characteristic =
        _device_characteristic ? convert_curve_points_to_char(_curve->get_points(), *_device_characteristic)
                               : convert_curve_points_to_char(_curve->get_points());
    return record;
}

}  // namespace halvex::app
