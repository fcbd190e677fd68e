#include "app/look/keyboard_focus.hpp"

#include <utility>

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

namespace halvex::app {

namespace {

bool has_mark(const QWidget& widget) { return widget.property(KEYBOARD_FOCUS_PROPERTY).toBool(); }

void set_mark(QWidget& widget, bool marked) {
    if (has_mark(widget) == marked) {
        return;
    }
    widget.setProperty(KEYBOARD_FOCUS_PROPERTY, marked);
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

// A child of the watched control, so it goes with it.
class KeyboardFocusMarker final : public QObject {
public:
    explicit KeyboardFocusMarker(QWidget* watched) : QObject(watched), _watched(watched) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            _on_focus_in(static_cast<QFocusEvent*>(event)->reason());
        } else if (event->type() == QEvent::FocusOut) {
            _on_focus_out(static_cast<QFocusEvent*>(event)->reason());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Focus that comes back from an open list or another window keeps the
    // mark it had; the mouse takes it away; anything else is the keyboard.
    void _on_focus_in(Qt::FocusReason reason) {
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
            set_mark(*_watched, _had_mark);
            return;
        }
        _had_mark = reason != Qt::MouseFocusReason;
        set_mark(*_watched, _had_mark);
    }

    // While its list is open, a drop-down list keeps its mark.
    void _on_focus_out(Qt::FocusReason reason) {
        if (reason == Qt::PopupFocusReason) {
            return;
        }
        if (reason != Qt::ActiveWindowFocusReason) {
            _had_mark = false;
        }
        set_mark(*_watched, false);
    }

    QWidget* _watched;
    bool _had_mark = false;
};

}  // namespace

void mark_keyboard_focus(QWidget& root) {
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) {
            new KeyboardFocusMarker(widget);
        }
    }
}

void mark_keyboard_focus_of(QWidget& control) { new KeyboardFocusMarker(&control); }

namespace {

// A command that runs on after the click keeps its button disabled until it
// ends; the focus comes back as the button is enabled again, if it is still
// in the button's window. Only the latest click's return counts: a button
// whose command left it disabled (READ after a lost link) must not take the
// focus from the button pressed since, once it is enabled again. A child of
// the button, gone once its button is enabled. GUI thread only.
class FocusReturn final : public QObject {
public:
    FocusReturn(QPushButton& button, Qt::FocusReason reason) : QObject(&button), _button(button), _reason(reason) {
        latest() = this;
        button.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &_button && event->type() == QEvent::EnabledChange && _button.isEnabled()) {
            const QWidget* focused = QApplication::focusWidget();
            if (latest() == this && _button.isVisible() &&
                (focused == nullptr || focused->window() == _button.window())) {
                _button.setFocus(_reason);
            }
            deleteLater();
        }
        return false;
    }

private:
    static QPointer<FocusReturn>& latest() {
        static QPointer<FocusReturn> latest_return;
        return latest_return;
    }

    QPushButton& _button;
    Qt::FocusReason _reason;
};

}  // namespace

void connect_keeping_focus(QPushButton* button, QObject* context, std::function<void()> command) {
    QObject::connect(button, &QPushButton::clicked, context,
                     [button = QPointer<QPushButton>(button), command = std::move(command)] {
                         const bool had_focus = button->hasFocus();
                         const Qt::FocusReason reason = has_mark(*button) ? Qt::TabFocusReason : Qt::MouseFocusReason;
                         command();
                         if (!had_focus || !button || button->hasFocus()) {
                             return;
                         }
                         if (!button->isEnabled()) {
                             new FocusReturn(*button, reason);
                         } else if (button->isVisible()) {
                             button->setFocus(reason);
                         }
                     });
}

}  // namespace halvex::app
