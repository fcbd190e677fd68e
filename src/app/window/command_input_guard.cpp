#include "app/window/command_input_guard.hpp"

#include <algorithm>

#include <QApplication>
#include <QEvent>

namespace halvex::app {

namespace {

// What a user does with the mouse, the keyboard or a drop; paint, focus and
// the like pass.
bool is_user_input(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The filter sits on the application only while it is on, so that it costs
// nothing between commands.
void CommandInputGuard::set_active(bool active) {
    if (active == _active) {
        return;
    }
    _active = active;
    if (active) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

// The receiver first: an event posted from another thread (a mailbox's
// wake-up) is then never looked at here, as nothing of ours may touch what
// Qt hands over under its own lock.
bool CommandInputGuard::eventFilter(QObject* receiver, QEvent* event) {
    return _active && watches(receiver) && is_user_input(event->type());
}

// By parent rather than by window, so that a picker's open list counts as
// the picker's.
bool CommandInputGuard::watches(const QObject* receiver) const {
    for (const auto* widget = qobject_cast<const QWidget*>(receiver); widget != nullptr;
         widget = widget->parentWidget()) {
        if (std::any_of(_watched.begin(), _watched.end(),
                        [widget](const QPointer<QWidget>& watched) { return watched == widget; })) {
            return true;
        }
    }
    return false;
}

}  // namespace halvex::app
