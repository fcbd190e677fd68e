// Marking the settings that differ from the configuration last read from the
// controller: the picker change handler, the curve release handler, and after
// a write the fields the controller did not take. Differences are taken by
// value: each picker's chosen byte and the curve's points against the
// controller's baseline record, never the texts on screen.
#include <algorithm>

#include <QComboBox>

#include "app/curve/curve_conversion.hpp"
#include "app/window/config_window.hpp"
#include "protocol/record/settings_table.hpp"

namespace halvex::app {

void ConfigWindow::_set_dirty(bool dirty) {
    _config_dirty = dirty;
    _control->set_changed(dirty);
    if (!dirty) {
        _settings->clear_changed();
    }
}

void ConfigWindow::_take_baseline() {
    _curve->set_held_points(convert_char_to_curve_points(_controller->baseline()->control_analog_in_characteristic));
    _picker_not_taken.assign(PICKER_COUNT, false);
    _curve_not_taken = false;
    _set_dirty(false);
}

bool ConfigWindow::_picker_differs(std::size_t index) const {
    const std::optional<protocol::MsgConfig>& baseline = _controller->baseline();
    return baseline && _settings->value(index) != protocol::settings_table()[index].value_in(*baseline);
}

bool ConfigWindow::_pickers_differ_from_baseline() const {
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        if (_picker_differs(i)) {
            return true;
        }
    }
    return false;
}

bool ConfigWindow::_curve_differs_from_baseline() const {
    const std::optional<protocol::MsgConfig>& baseline = _controller->baseline();
    return baseline && _curve->get_points() != convert_char_to_curve_points(baseline->control_analog_in_characteristic);
}

// The text the picker shows for the baseline's value: what assistive
// technology says the controller holds.
QString ConfigWindow::_baseline_text(std::size_t index) const {
    const QComboBox& picker = *_settings->picker(index);
    const std::uint8_t value = protocol::settings_table()[index].value_in(*_controller->baseline());
    return picker.itemText(picker.findData(QVariant::fromValue(unsigned{value})));
}

bool ConfigWindow::_any_not_taken() const {
    return _curve_not_taken ||
           std::find(_picker_not_taken.begin(), _picker_not_taken.end(), true) != _picker_not_taken.end();
}

// A choice in a picker whose value did not take is the user's answer to it:
// from then on the picker's look follows its baseline alone.
void ConfigWindow::_on_picker_changed(std::size_t index) {
    if (!is_running() || !_controller->baseline()) {
        return;
    }
    if (index < _picker_not_taken.size()) {
        _picker_not_taken[index] = false;
    }
    _settings->set_changed(index, _picker_differs(index), _baseline_text(index));
    _set_dirty(_pickers_differ_from_baseline() || _any_not_taken());
}

void ConfigWindow::_on_curve_release() {
    if (!is_running() || !_controller->baseline()) {
        return;
    }
    _set_dirty(_curve_differs_from_baseline() || _pickers_differ_from_baseline() || _any_not_taken());
}

// The read-back is what the controller holds: it goes on screen and becomes
// the baseline. A field that came back otherwise than written keeps the
// changed look (and WRITE with it), so that what did not take stays in sight
// until the user changes or writes it again.
void ConfigWindow::_show_read_back(const protocol::MsgConfig& written, const protocol::MsgConfig& read_back) {
    show_config(read_back);
    _mark_differences(written, read_back);
}

void ConfigWindow::_mark_differences(const protocol::MsgConfig& written, const protocol::MsgConfig& read_back) {
    _curve_not_taken = written.control_analog_in_characteristic != read_back.control_analog_in_characteristic;
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        const protocol::SettingRow& setting = protocol::settings_table()[i];
        _picker_not_taken[i] = setting.value_in(written) != setting.value_in(read_back);
        _settings->set_changed(i, _picker_not_taken[i], _baseline_text(i));
    }
    _set_dirty(_any_not_taken());
}

}  // namespace halvex::app
