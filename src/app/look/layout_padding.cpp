/*
 * Wraps widgets in horizontal layouts that hold the padding around them. padded() and
 * padded_item() use fixed margins, while elastic_padded() hands its one item to
 * elastic_padded_row(), which makes the side padding from spacers that can give way in a narrow
 * window. Where a cell widget is returned, it belongs to the given parent and becomes the parent
 * of the content.
 */
#include "app/look/layout_padding.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QSpacerItem>

namespace halvex::app {

QWidget* padded(QWidget* parent, QWidget* content, QMargins padding, Qt::Alignment alignment) {
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(content, 0, alignment);
    return cell;
}

// The layout has no parent yet: the caller must add it to another layout or set it on a widget,
// which then owns it.
QLayout* padded_item(QWidget* content, QMargins padding) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(content);
    return layout;
}

QWidget* elastic_padded(QWidget* parent, QWidget* content, QMargins padding, int floor_px) {
    return elastic_padded_row(parent, {{content, padding}}, floor_px);
}

// The part of each padding above the floor is a spacer that wants its width
// but may shrink to nothing; the floors are fixed spacers.
QWidget* elastic_padded_row(QWidget* parent, std::initializer_list<PaddedContent> contents, int floor_px) {
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    layout->setSpacing(0);
    int top = 0;
    int bottom = 0;
    // Margins apply to the whole row, so the largest top and bottom padding counts for all its
    // items.
    for (const PaddedContent& item : contents) {
        top = std::max(top, item.padding.top());
        bottom = std::max(bottom, item.padding.bottom());
    }
    layout->setContentsMargins(0, top, 0, bottom);
    for (const PaddedContent& item : contents) {
        // With a floor of 4, a padding of 10 splits into 4 fixed and 6 that may shrink; a padding
        // of 3 is all fixed.
        const int left_floor = std::min(floor_px, item.padding.left());
        const int right_floor = std::min(floor_px, item.padding.right());
        layout->addSpacerItem(new QSpacerItem(left_floor, 0, QSizePolicy::Fixed));
        layout->addSpacerItem(new QSpacerItem(item.padding.left() - left_floor, 0, QSizePolicy::Preferred));
        layout->addWidget(item.content);
        layout->addSpacerItem(new QSpacerItem(item.padding.right() - right_floor, 0, QSizePolicy::Preferred));
        layout->addSpacerItem(new QSpacerItem(right_floor, 0, QSizePolicy::Fixed));
    }
    return cell;
}

}  // namespace halvex::app
