// Marking the settings that differ from the configuration last read from the
// controller: the baseline, the picker change handler, the curve release
// handler, and after a write the fields the controller did not take.
#include <algorithm>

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
    _original_picker_values = _settings->texts();
    _original_curve_points = _curve->get_points();
    _curve->set_held_points(*_original_curve_points);
    _picker_not_taken.assign(PICKER_COUNT, false);
    _curve_not_taken = false;
    _set_dirty(false);
}

bool ConfigWindow::_pickers_differ_from_baseline() const {
    return !_original_picker_values.empty() && _settings->texts() != _original_picker_values;
}

bool ConfigWindow::_any_not_taken() const {
    return _curve_not_taken ||
           std::find(_picker_not_taken.begin(), _picker_not_taken.end(), true) != _picker_not_taken.end();
}

// A choice in a picker whose value did not take is the user's answer to it:
// from then on the picker's look follows its baseline alone.
void ConfigWindow::_on_picker_changed(std::size_t index) {
    if (!_running || _original_picker_values.empty()) {
        return;
    }
    if (index < _picker_not_taken.size()) {
        _picker_not_taken[index] = false;
    }
    _settings->set_changed(index, _settings->texts().at(index) != _original_picker_values.at(index),
                           _original_picker_values.at(index));
    _set_dirty(_pickers_differ_from_baseline() || _any_not_taken());
}

void ConfigWindow::_on_curve_release() {
    if (!_running || !_original_curve_points) {
        return;
    }
    const bool curve_changed = _curve->get_points() != *_original_curve_points;
    _set_dirty(curve_changed || _pickers_differ_from_baseline() || _any_not_taken());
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
        _settings->set_changed(i, _picker_not_taken[i], _original_picker_values.at(i));
    }
    _set_dirty(_any_not_taken());
}

}  // namespace halvex::app
