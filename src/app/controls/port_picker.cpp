/*
 * A combo box that keeps each port's kind and channel as item data beside its label. add_choice()
 * writes both under two private roles; the current_ methods read them back, and chosen_among()
 * uses them to find the shown port again in a new list. The width methods measure the labels now
 * in the list, so their results change with its choices.
 */
#include "app/controls/port_picker.hpp"

#include <algorithm>

#include <QFontMetrics>

#include "can/bus/bus_registry.hpp"

namespace halvex::app {

PortPicker::PortPicker(QWidget* parent) : QComboBox(parent) {}

void PortPicker::showPopup() {
    // Must come before the base call: a directly connected slot then refills the list before it is
    // shown.
    emit about_to_open();
    QComboBox::showPopup();
}

namespace {

constexpr int KIND_ROLE = Qt::UserRole;
constexpr int CHANNEL_ROLE = Qt::UserRole + 1;

}  // namespace

void PortPicker::add_choice(const PortChoice& choice) {
    // The first item added to an empty list becomes current at once, before its kind and channel
    // are stored below.
    addItem(QString::fromStdString(choice.label));
    const int index = count() - 1;
    setItemData(index, QString::fromStdString(choice.kind), KIND_ROLE);
    setItemData(index, QString::fromStdString(choice.channel), CHANNEL_ROLE);
}

std::string PortPicker::current_kind() const {
    const QVariant kind = currentData(KIND_ROLE);
    return kind.isValid() ? kind.toString().toStdString() : can::SLCAN_KIND;
}

std::string PortPicker::current_channel() const {
    const QVariant channel = currentData(CHANNEL_ROLE);
    return channel.isValid() ? channel.toString().toStdString() : std::string();
}

std::optional<std::size_t> PortPicker::chosen_among(const std::vector<PortChoice>& choices) const {
    // The "N/A" entry is never kept, so the caller's preferred choice takes over as soon as real
    // ports appear.
    if (currentIndex() < 0 || current_channel() == console::NO_PORT_CHOICE) {
        return std::nullopt;
    }
    const std::string kind = current_kind();
    const std::string channel = current_channel();
    const auto found = std::find_if(choices.begin(), choices.end(), [&](const PortChoice& choice) {
        // The label is left out, so a port whose description changed still matches; of equal
        // entries the first wins.
        return choice.kind == kind && choice.channel == channel;
    });
    if (found == choices.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - choices.begin());
}

int PortPicker::_longest_choice_px() const {
    const QFontMetrics metrics(font());
    int text_px = 0;
    for (int i = 0; i < count(); ++i) {
        text_px = std::max(text_px, metrics.horizontalAdvance(itemText(i)));
    }
    return text_px;
}

// The size hint reserves minimumContentsLength() times the width of an 'x'
// for the text; what is left of it is the frame, the padding and the arrow.
int PortPicker::_width_for_text(int text_px) const {
    const int reserved_px = QFontMetrics(font()).horizontalAdvance(QLatin1Char('x')) * minimumContentsLength();
    // The base class's hint is named explicitly, since this class's own sizeHint() calls back into
    // here.
    return QComboBox::sizeHint().width() - reserved_px + text_px;
}

int PortPicker::narrowest_width() const { return _width_for_text(_longest_choice_px()); }

QSize PortPicker::sizeHint() const {
    QSize hint = QComboBox::sizeHint();
    // With a base hint of 330, 35 characters and an 'x' of 7 pixels, 330 - 245 = 85 is not text. A
    // longest label of 180 needs 265, so 330 stays; one of 300 needs 385 and widens the hint.
    hint.setWidth(std::max(hint.width(), narrowest_width()));
    return hint;
}

}  // namespace halvex::app
