// The curve editor from the keyboard: Left/Right or 1-5 choose the point,
// Up/Down and Page Up/Down change its power, Shift+Left/Right its voltage.
// Every key moves the point through the drag's rules.
#include <algorithm>

#include <QEvent>
#include <QKeyEvent>

#include <qcustomplot.h>

#include "app/curve/curve_frame.hpp"

namespace halvex::app {

namespace {

constexpr double POWER_STEP = 1;
constexpr double POWER_PAGE_STEP = 10;

}  // namespace

bool CurveFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fig) {
        if (event->type() == QEvent::KeyPress && _enabled && _on_key(*static_cast<QKeyEvent*>(event))) {
            return true;
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            _show_keyboard_mark();
        }
    }
    return QFrame::eventFilter(watched, event);
}

bool CurveFrame::_on_key(const QKeyEvent& event) {
    if (points.empty()) {
        return false;
    }
    const bool shift = (event.modifiers() & Qt::ShiftModifier) != 0;
    const int key = event.key();
    if (key >= Qt::Key_1 && key < Qt::Key_1 + static_cast<int>(points.size())) {
        _keyboard_point = static_cast<std::size_t>(key - Qt::Key_1);
        rewrite_plot();
        return true;
    }
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int direction = key == Qt::Key_Right ? 1 : -1;
            if (shift) {
                _move_keyboard_point(direction, 0);
            } else {
                const auto last = static_cast<long>(points.size()) - 1;
                _keyboard_point =
                    static_cast<std::size_t>(std::clamp(static_cast<long>(_keyboard_point) + direction, 0L, last));
                rewrite_plot();
            }
            return true;
        }
        case Qt::Key_Up:
            _move_keyboard_point(0, POWER_STEP);
            return true;
        case Qt::Key_Down:
            _move_keyboard_point(0, -POWER_STEP);
            return true;
        case Qt::Key_PageUp:
            _move_keyboard_point(0, POWER_PAGE_STEP);
            return true;
        case Qt::Key_PageDown:
            _move_keyboard_point(0, -POWER_PAGE_STEP);
            return true;
        default:
            return false;
    }
}

// A step of the keys is always a whole grid step or percent, so the drag's
// threshold against small pointer motion does not apply.
void CurveFrame::_move_keyboard_point(int voltage_steps, double power_change) {
    const CurvePoint& current = points[_keyboard_point];
    const double voltage = voltage_steps == 0 ? current.voltage : grid_voltage_step(current.voltage, voltage_steps);
    const CurvePoint moved = placed_point(points, _keyboard_point, voltage, current.power + power_change);
    if (moved == current) {
        return;
    }
    points[_keyboard_point] = moved;
    rewrite_plot();
    emit points_edited();
}

void CurveFrame::_show_keyboard_mark() {
    const bool shown = _enabled && fig->hasFocus();
    if (_keyboard_mark->visible() != shown) {
        _keyboard_mark->setVisible(shown);
        _request_curve_redraw();
    }
}

}  // namespace halvex::app
