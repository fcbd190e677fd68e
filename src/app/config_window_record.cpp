// The configuration record that the screen describes, for writing: each
// picker's byte is its chosen item's data, never its text.
#include "app/config_window.hpp"
#include "core/errors.hpp"

namespace halvex::app {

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

// The curve always comes from the editor, also while it is disabled.
protocol::MsgConfig ConfigWindow::_record_from_screen() const {
    protocol::MsgConfig record;
    record.config_status = protocol::MsgConfigStatus::STATUS_OK;
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        protocol::settings_table()[i].store(record, _picker_value(i));
    }
    record.control_analog_in_characteristic = convert_curve_points_to_char(_curve->get_points());
    return record;
}

}  // namespace halvex::app
