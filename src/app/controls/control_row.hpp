// The Control group's cells on one line when the group is wide enough for
// all of them at their narrowest, else on two lines: a small screen then
// keeps every control at a width that shows it whole.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <QGridLayout>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace halvex::app {

struct RowCell {
    QWidget* widget = nullptr;
    Qt::Alignment alignment;
    // The cell that takes the line's extra width (none does beyond its hint).
    bool stretches = false;
};

class WrappingRow final : public QObject {
public:
    // Cells from second_line_start on move to the second line when wrapped.
    // Lays the cells out in group on one line; a child of group.
    WrappingRow(QWidget* group, std::vector<RowCell> cells, std::size_t second_line_start);

    // Wraps or unwraps for the group's current width. The group's minimum
    // width is that of its two lines, so that a scrolling window can narrow
    // it down to where it wraps.
    void arrange();
    [[nodiscard]] bool wrapped() const { return _wrapped; }
    // The group's width below which it wraps.
    [[nodiscard]] int one_line_width() const;
    // The height the lines take in a group of the given width, each line as
    // tall as its tallest cell at its preferred height.
    [[nodiscard]] int height_at(int width) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place(bool wrapped);
    [[nodiscard]] int _two_line_width() const;

    QPointer<QWidget> _group;
    std::vector<RowCell> _cells;
    std::size_t _second_line_start;
    std::array<QGridLayout*, 2> _lines{};
    bool _wrapped = false;
};

}  // namespace halvex::app
