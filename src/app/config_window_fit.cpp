// How the window's layout gives way on a screen too small for it: the logo
// shrinks first, then the log pane, down to a few lines; the Control row's
// padding and slack narrow. Pickers, labels and buttons keep their size.
#include <functional>

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPlainTextEdit>

#include "app/config_window.hpp"

namespace halvex::app {

namespace {

// The log pane still shows this many lines when everything else has given way.
constexpr int LOG_MIN_LINES = 3;
// The logo's padding above and below it.
constexpr int LOGO_PADDING_V_PX = 10;
// A logo lower than this is not worth its padding: its cell goes.
constexpr int LOGO_MIN_HEIGHT_PX = 24;

// Runs a callback after every resize of the watched widget. A child of the
// widget, so it goes with it.
class ResizeWatcher final : public QObject {
public:
    ResizeWatcher(QWidget* watched, std::function<void()> on_resize)
        : QObject(watched), _on_resize(std::move(on_resize)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            _on_resize();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _on_resize;
};

}  // namespace

void ConfigWindow::_give_way_to_small_screens() {
    QPlainTextEdit* view = _log_frame->text_view();
    const int frame = 2 * view->frameWidth() + static_cast<int>(2 * view->document()->documentMargin());
    view->setMinimumHeight(LOG_MIN_LINES * view->fontMetrics().lineSpacing() + frame);
    // After the resize has been laid out, not in the middle of it.
    new ResizeWatcher(_main_frame, [this] {
        QMetaObject::invokeMethod(this, &ConfigWindow::_fit_logo_to_height, Qt::QueuedConnection);
    });
}

// The grid shares a shortage evenly among the rows that can shrink, which
// would shrink the log pane as soon as the logo. So the logo is told how much
// height is left once every other row has its preferred height; below zero
// the log pane gives way.
void ConfigWindow::_fit_logo_to_height() {
    if (_logo_view == nullptr) {
        return;
    }
    const QMargins panel = _left_grid->contentsMargins();
    const int others = _control_cell->sizeHint().height() + _log_cell->sizeHint().height() +
                       _footer_cell->sizeHint().height() + panel.top() + panel.bottom() +
                       _settings->sizeHint().height() + 2 * LOGO_PADDING_V_PX;
    const int room = _main_frame->height() - others;
    _logo_view->parentWidget()->setVisible(room >= LOGO_MIN_HEIGHT_PX);
    _logo_view->set_height_limit(room);
}

}  // namespace halvex::app
