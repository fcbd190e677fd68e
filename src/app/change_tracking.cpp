// Marking the settings that differ from the configuration last read from the
// controller: the baseline, the picker change handler and the curve release
// handler.
#include <QComboBox>
#include <QPushButton>

#include "app/config_window.hpp"
#include "app/curve_frame.hpp"
#include "app/window_styles.hpp"

namespace halvex::app {

void ConfigWindow::_set_dirty(bool dirty) {
    _config_dirty = dirty;
    if (_write_button) {
        apply_look(*_write_button, dirty ? CHANGED_ACTION_BUTTON_LOOK : ACTION_BUTTON_LOOK);
    }
    if (dirty) {
        return;
    }
    for (const auto& picker : _pickers) {
        if (picker) {
            apply_look(*picker, PICKER_LOOK);
        }
    }
}

void ConfigWindow::_take_baseline() {
    _original_picker_values = _picker_texts();
    if (_curve) {
        _original_curve_points = _curve->get_points();
    }
    _set_dirty(false);
}

std::vector<QString> ConfigWindow::_picker_texts() const {
    std::vector<QString> texts;
    for (const auto& picker : _pickers) {
        texts.push_back(picker ? picker->currentText() : QString());
    }
    return texts;
}

bool ConfigWindow::_pickers_differ_from_baseline() const {
    return !_original_picker_values.empty() && _picker_texts() != _original_picker_values;
}

void ConfigWindow::_on_picker_changed(std::size_t index) {
    if (!_running || _original_picker_values.empty()) {
        return;
    }
    if (QComboBox* picker = _pickers.at(index)) {
        const bool changed = picker->currentText() != _original_picker_values.at(index);
        apply_look(*picker, changed ? CHANGED_PICKER_LOOK : PICKER_LOOK);
    }
    _set_dirty(_pickers_differ_from_baseline());
}

void ConfigWindow::_on_curve_release() {
    if (!_running || !_original_curve_points || !_curve) {
        return;
    }
    const bool curve_changed = _curve->get_points() != *_original_curve_points;
    _set_dirty(curve_changed || _pickers_differ_from_baseline());
}

}  // namespace halvex::app
