// Fonts and styles of the main window. Every look of a picker, button or the
// status label that changes at run time is a named style selected through the
// widget's "look" property, so the window's code switches styles and sets no
// colour of those widgets itself. The curve editor and the log pane colour
// what they draw themselves (plot, annotations, log lines and the pane's
// background), from the palette in app_config.hpp.
#pragma once

#include <QFont>
#include <QString>

#include "app/look/app_config.hpp"

class QWidget;

namespace halvex::app {

inline constexpr const char* LOOK_PROPERTY = "look";
inline constexpr const char* PICKER_LOOK = "picker";
inline constexpr const char* CHANGED_PICKER_LOOK = "changed_picker";
inline constexpr const char* ACTION_BUTTON_LOOK = "action_button";
inline constexpr const char* CHANGED_ACTION_BUTTON_LOOK = "changed_action_button";
inline constexpr const char* STATUS_DISCONNECTED_LOOK = "disconnected";
inline constexpr const char* STATUS_CONNECTED_LOOK = "connected";

// The current entry of an open drop-down list, in reverse video so that it
// stands out from the list by well over 3:1 in either palette.
inline constexpr const char* LIST_HIGHLIGHT = FG_COLOR;
inline constexpr const char* LIST_HIGHLIGHT_TEXT = COMBO_BOX_COLOR;
// The mark of keyboard focus on a control.
inline constexpr const char* FOCUS_MARK_COLOR = FG_COLOR;

enum class FontRole { LABEL, LABEL_FRAME, ENTRY, BUTTON, FOOTER, STATUS };

// The toolkit's default family in the size and style of the role.
QFont window_font(FontRole role);

// Width in pixels of the given number of average characters of font.
int characters_width(const QFont& font, int characters);

// The style sheet of the whole window, built from the palette.
QString window_style_sheet();

// Selects one of the named looks above and re-applies the style sheet.
void apply_look(QWidget& widget, const char* look);
[[nodiscard]] QString look_of(const QWidget& widget);

}  // namespace halvex::app
