#include "app/layout_padding.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QSpacerItem>

namespace halvex::app {

QWidget* padded(QWidget* parent, QWidget* content, QMargins padding, Qt::Alignment alignment) {
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    // Adding content to the cell's layout also makes it a child of the cell.
    layout->addWidget(content, 0, alignment);
    return cell;
}

// The part of the padding above the floor is a spacer that wants its width
// but may shrink to nothing.
QWidget* elastic_padded(QWidget* parent, QWidget* content, QMargins padding, int floor_px) {
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    const int left_floor = std::min(floor_px, padding.left());
    const int right_floor = std::min(floor_px, padding.right());
    layout->setContentsMargins(left_floor, padding.top(), right_floor, padding.bottom());
    layout->setSpacing(0);
    layout->addSpacerItem(new QSpacerItem(padding.left() - left_floor, 0, QSizePolicy::Preferred));
    layout->addWidget(content);
    layout->addSpacerItem(new QSpacerItem(padding.right() - right_floor, 0, QSizePolicy::Preferred));
    return cell;
}

}  // namespace halvex::app
