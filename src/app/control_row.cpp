/*
 * Spreads a group's cells over two stacked one-row grids and moves them between these as the
 * group's width changes. The constructor puts every cell on the first line, then watches the
 * group; a resize leads to arrange, which places the cells again only when the need to wrap has
 * changed.
 */
#include "app/control_row.hpp"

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

// Minimum hints of 300, 100 and 100 with 2 pixels of frame on each side give 504: a group 504 wide
// stays on one line, one of 503 wraps.
int WrappingRow::one_line_width() const {
    int width = 0;
    for (const RowCell& cell : _cells) {
        width += cell.widget->minimumSizeHint().width();
    }
    const QMargins frame = _group->contentsMargins();
    return width + frame.left() + frame.right();
}

void WrappingRow::arrange() {
    if (!_group) {
        return;
    }
    const bool wrap = _group->width() < one_line_width();
    if (wrap != _wrapped) {
        _place(wrap);
    }
}

bool WrappingRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        arrange();
    }
    return QObject::eventFilter(watched, event);
}

// Each line is a grid of one row, so that a cell's alignment and the
// stretching cell behave as in a single grid row.
void WrappingRow::_place(bool wrapped) {
    _wrapped = wrapped;
    // Stretch belongs to a grid's column, not to the widget, so an old one would outlast the move:
    // with second_line_start 1, cell 2 stretches column 2 unwrapped but column 1 wrapped.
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
        // Taken out of both lines, as its present one is not recorded; removal keeps the widget
        // itself.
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
