// How the window's layout gives way on a screen too small for it: the logo
// shrinks first, then the log pane, down to a few lines; the Control row's
// padding and slack narrow. Pickers, labels and buttons keep their size: a
// window whose share of the screen cannot hold them grows into the rest of
// the screen, and where even that is too small, it scrolls.
#include <algorithm>
#include <functional>

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>

#include "app/window/config_window.hpp"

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
    _grow_to_hold_the_controls();
}

// Every row but the logo's at its preferred height, the log pane at its
// fewest lines.
int ConfigWindow::_height_needed_at(int width) const {
    const QMargins panel = _left_grid->contentsMargins();
    const int control_padding = _control_cell->sizeHint().height() - _control->sizeHint().height();
    const int control_width = width - (_control_cell->sizeHint().width() - _control->sizeHint().width());
    return control_padding + _control->height_at(control_width) + _log_cell->minimumSizeHint().height() +
           _footer_cell->sizeHint().height() + panel.top() + panel.bottom() + _settings->sizeHint().height();
}

// At 125 % or 150 % on a laptop's screen the window's share of the screen is
// lower than its controls: it takes the width that keeps the Control row on
// one line, when that saves height, and the height its controls need; on a
// screen lower than that, the whole screen.
void ConfigWindow::_grow_to_hold_the_controls() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QSize room = screen->availableGeometry().size();
    QSize size = this->size();
    if (_height_needed_at(size.width()) <= size.height()) {
        return;
    }
    // With room for a scroll bar, which the layout may show for a moment
    // while it settles, and which would wrap the row for good.
    const int one_line = _control->one_line_width() +
                         (_control_cell->sizeHint().width() - _control->sizeHint().width()) +
                         style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (one_line > size.width() && one_line <= room.width() &&
        _height_needed_at(one_line) < _height_needed_at(size.width())) {
        size.setWidth(one_line);
    }
    const int needed = _height_needed_at(size.width());
    // A screen lower than the controls: all of it, and the window scrolls.
    size = needed <= room.height() ? QSize(size.width(), needed) : room;
    size = size.expandedTo(this->size());
    setMinimumSize(size);
    resize(size);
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
