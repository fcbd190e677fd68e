// The window's labels and drop-down lists, made alike wherever they sit.
#pragma once

#include <QString>

#include "app/look/window_styles.hpp"

class QComboBox;
class QLabel;
class QWidget;

namespace halvex::app {

// A label in the font of the role that is never squeezed below its text.
QLabel* make_label(QWidget* parent, const QString& text, FontRole role);

// A read-only drop-down list in the entry font, wide enough for the given
// number of characters, in the normal picker look.
void set_up_picker(QComboBox& picker, int characters);

}  // namespace halvex::app
