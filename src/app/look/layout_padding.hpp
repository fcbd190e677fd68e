// Space around a widget in a grid cell, the way the window's layout is given:
// a padding of h x v pixels on each side.
#pragma once

#include <initializer_list>

#include <QLayout>
#include <QMargins>
#include <QWidget>

namespace halvex::app {

// margins(h, v): h pixels left and right, v above and below.
inline QMargins margins(int horizontal, int vertical) { return {horizontal, vertical, horizontal, vertical}; }

// A transparent cell holding content with the given margins, placed within
// the cell by alignment (none: content fills the cell).
QWidget* padded(QWidget* parent, QWidget* content, QMargins padding, Qt::Alignment alignment = {});

// The same padding as a layout item: the content stays a child of its own
// parent, beside the other widgets of the grid (a label and the control it
// names must be siblings for assistive technology to relate them).
QLayout* padded_item(QWidget* content, QMargins padding);

// As padded, but when the row is too narrow the left and right padding give
// way, down to floor_px on each side, before the content has to.
QWidget* elastic_padded(QWidget* parent, QWidget* content, QMargins padding, int floor_px);

struct PaddedContent {
    QWidget* content = nullptr;
    QMargins padding;
};

// Several widgets side by side in one cell, each with its own elastic
// padding, as if each had a cell of its own.
QWidget* elastic_padded_row(QWidget* parent, std::initializer_list<PaddedContent> contents, int floor_px);

}  // namespace halvex::app
