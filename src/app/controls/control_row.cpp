/*
 * Keeps two stacked one-row grids in a group and moves the cells from a start index on between
 * them as the group's width changes. The constructor places the cells on one line, then watches
 * the group's events. A resize, show or layout request leads to arrange(), which weighs the
 * group's width against the cells' minimum size hints and places them anew when the answer differs
 * from _wrapped. The width and height queries only measure, so they also answer for a width the
 * group does not have.
 */
#include "app/controls/control_row.hpp"

#include <algorithm>

#include <QEvent>
#include <QVBoxLayout>

namespace halvex::app {

WrappingRow::WrappingRow(QWidget* group, std::vector<RowCell> cells, std::size_t second_line_start)
    : QObject(group), _group(group), _cells(std::move(cells)), _second_line_start(second_line_start) {
    auto* lines = new QVBoxLayout(group);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    for (QGridLayout*& line : _lines) {
        line = new QGridLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        lines->addLayout(line);
    }
    _place(false);
    group->installEventFilter(this);
}

int WrappingRow::one_line_width() const {
    int width = 0;
    for (const RowCell& cell : _cells) {
        width += cell.widget->minimumSizeHint().width();
    }
    const QMargins frame = _group->contentsMargins();
    return width + frame.left() + frame.right();
}

int WrappingRow::height_at(int width) const {
    // A width equal to one_line_width() still fits on one line, and 0 asks for the wrapped height.
    // Cells 40, 50 and 30 high with the second line starting at 1 need 50 unwrapped and 40 + 50 =
    // 90 wrapped, plus the frame.
    const bool wrap = width < one_line_width();
    std::array<int, 2> line_heights{};
    for (std::size_t i = 0; i < _cells.size(); ++i) {
        int& line = line_heights[wrap && i >= _second_line_start ? 1 : 0];
        line = std::max(line, _cells[i].widget->sizeHint().height());
    }
    const QMargins frame = _group->contentsMargins();
    return line_heights[0] + line_heights[1] + frame.top() + frame.bottom();
}

int WrappingRow::_two_line_width() const {
    std::array<int, 2> line_widths{};
    for (std::size_t i = 0; i < _cells.size(); ++i) {
        line_widths[i >= _second_line_start ? 1 : 0] += _cells[i].widget->minimumSizeHint().width();
    }
    const QMargins frame = _group->contentsMargins();
    return std::max(line_widths[0], line_widths[1]) + frame.left() + frame.right();
}

void WrappingRow::arrange() {
    // The QPointer turns null once the group is destroyed.
    if (!_group) {
        return;
    }
    _group->setMinimumWidth(_two_line_width());
    const bool wrap = _group->width() < one_line_width();
    // Placing cells makes the layout post another LayoutRequest to the group, which comes back
    // here through the event filter; without this test the two would go on triggering each other.
    if (wrap != _wrapped) {
        _place(wrap);
    }
}

bool WrappingRow::eventFilter(QObject* watched, QEvent* event) {
    // A resize may cross the width where the row wraps; a show or a changed
    // cell (a button's text) may move that width.
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::LayoutRequest) {
        arrange();
    }
    return QObject::eventFilter(watched, event);
}

// Each line is a grid of one row, so that a cell's alignment and the
// stretching cell behave as in a single grid row.
void WrappingRow::_place(bool wrapped) {
    // A grid keeps a column's stretch after its cell has left. With the second line starting at 1,
    // a stretching cell 2 sits in column 2 of the first line, then in column 1 of the second; the
    // old column would go on claiming width.
    _wrapped = wrapped;
    for (QGridLayout* line : _lines) {
        for (int column = 0; column < line->columnCount(); ++column) {
            line->setColumnStretch(column, 0);
        }
    }
    int column = 0;
    for (std::size_t i = 0; i < _cells.size(); ++i) {
        QGridLayout* line = _lines[wrapped && i >= _second_line_start ? 1 : 0];
        if (wrapped && i == _second_line_start) {
            column = 0;
        }
        const RowCell& cell = _cells[i];
        for (QGridLayout* any_line : _lines) {
            any_line->removeWidget(cell.widget);
        }
        line->addWidget(cell.widget, 0, column, cell.alignment);
        if (cell.stretches) {
            line->setColumnStretch(column, 1);
        }
        ++column;
    }
}

}  // namespace halvex::app
