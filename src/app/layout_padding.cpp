#include "app/layout_padding.hpp"

#include <QHBoxLayout>

namespace halvex::app {

QWidget* padded(QWidget* parent, QWidget* content, QMargins padding, Qt::Alignment alignment) {
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(content, 0, alignment);
    return cell;
}

}  // namespace halvex::app
