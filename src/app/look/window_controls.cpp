/*
 * Gives new labels and existing drop-down lists their role fonts and size rules, and pickers their
 * starting look.
 */
#include "app/look/window_controls.hpp"

#include <QComboBox>
#include <QLabel>
#include <QListView>

namespace halvex::app {

QLabel* make_label(QWidget* parent, const QString& text, FontRole role) {
    auto* label = new QLabel(text, parent);
    label->setFont(window_font(role));
    // Horizontally the size hint is the lower bound; a layout may still widen the label.
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    return label;
}

void set_up_picker(QComboBox& picker, int characters) {
    picker.setEditable(false);
    picker.setFont(window_font(FontRole::ENTRY));
    picker.view()->setFont(window_font(FontRole::ENTRY));
    picker.setMinimumContentsLength(characters);
    // Width follows the character count, not the longest entry, so adding entries later does not
    // widen the picker.
    picker.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    apply_look(picker, PICKER_LOOK);
}

}  // namespace halvex::app
