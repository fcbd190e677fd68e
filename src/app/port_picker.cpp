#include "app/port_picker.hpp"

#include <algorithm>

#include <QFontMetrics>

namespace halvex::app {

PortPicker::PortPicker(std::function<void()> before_opening, QWidget* parent)
    : QComboBox(parent), _before_opening(std::move(before_opening)) {}

void PortPicker::showPopup() {
    _before_opening();
    QComboBox::showPopup();
}

// The size hint reserves minimumContentsLength() times the width of an 'x';
// what is left of it is the frame, the padding and the arrow.
int PortPicker::narrowest_width() const {
    const QFontMetrics metrics(font());
    int text_px = 0;
    for (int i = 0; i < count(); ++i) {
        text_px = std::max(text_px, metrics.horizontalAdvance(itemText(i)));
    }
    const int reserved_px = metrics.horizontalAdvance(QLatin1Char('x')) * minimumContentsLength();
    return std::min(sizeHint().width(), sizeHint().width() - reserved_px + text_px);
}

}  // namespace halvex::app
