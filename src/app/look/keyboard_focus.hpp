// Keyboard use of the window: a visible mark on the control that has focus
// when the keyboard put it there, and focus that stays on a command's button
// while the command disables and enables the controls around it.
#pragma once

#include <functional>

class QPushButton;
class QObject;
class QWidget;

namespace halvex::app {

// Set on a control while it has focus that came from the keyboard (Tab,
// Backtab, a shortcut, or focus given back after a command run from the
// keyboard); the style sheet draws its focus mark from it. A mouse click
// gives focus without the mark.
inline constexpr const char* KEYBOARD_FOCUS_PROPERTY = "keyboard_focus";

// Watches every control under root that can take focus by Tab.
void mark_keyboard_focus(QWidget& root);
// Watches one control, also one that takes focus by Tab only at times.
void mark_keyboard_focus_of(QWidget& control);

// Runs command when button is clicked. If the button had focus, it gets it
// back (with its mark, if it had the mark) once it is enabled again, at once
// or when a command that runs on has ended: disabling a focused button hands its focus to the next
// control, where the next arrow key would silently change a setting.
void connect_keeping_focus(QPushButton* button, QObject* context, std::function<void()> command);

}  // namespace halvex::app
