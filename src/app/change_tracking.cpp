// Marking the settings that differ from the configuration last read from the
// controller: the baseline, the picker change handler and the curve release
// handler.
#include "app/config_window.hpp"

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
    _set_dirty(false);
}

bool ConfigWindow::_pickers_differ_from_baseline() const {
    return !_original_picker_values.empty() && _settings->texts() != _original_picker_values;
}

void ConfigWindow::_on_picker_changed(std::size_t index) {
    if (!_running || _original_picker_values.empty()) {
        return;
    }
    _settings->set_changed(index, _settings->texts().at(index) != _original_picker_values.at(index));
    _set_dirty(_pickers_differ_from_baseline());
}

void ConfigWindow::_on_curve_release() {
    if (!_running || !_original_curve_points) {
        return;
    }
    const bool curve_changed = _curve->get_points() != *_original_curve_points;
    _set_dirty(curve_changed || _pickers_differ_from_baseline());
}

}  // namespace halvex::app
