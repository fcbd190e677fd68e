/*
 * Shows log records as coloured lines in a read-only view. A record enters through the handler's
 * sink_it_, is formatted on the thread that logged it, and is appended directly on the view's
 * thread or posted there through a mailbox. The frame builds the view, its separate scroll bar and
 * the handler, but receives nothing until attach_log_pane hands the handler to the loggers.
 * detach_log_pane undoes that.
 */
#include "app/log/log_widget.hpp"

#include <algorithm>

#include <QGridLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>

#include <spdlog/pattern_formatter.h>

#include "app/look/app_config.hpp"
#include "console/logger.hpp"
#include "threads/thread_mailbox.hpp"

namespace halvex::app {

namespace {

QTextCharFormat coloured(const char* colour, bool underlined = false) {
    QTextCharFormat format;
    format.setForeground(QColor(colour));
    format.setFontUnderline(underlined);
    return format;
}

// Appends one line tagged with its level and scrolls so that it is visible.
void append_tagged_line(QPlainTextEdit* view, const QString& line, const QTextCharFormat& format) {
    // Inserts through a cursor of its own, so a selection in the view is not replaced. Read-only
    // mode blocks the user's edits, not these.
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QLatin1Char('\n'), format);
    // Applies to every line, so a reader who has scrolled up is brought back to the end.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

}  // namespace

LogTextView::LogTextView(QWidget* parent) : QPlainTextEdit(parent) {}

QSize LogTextView::sizeHint() const {
    // Frame and document margin both count twice, for top and bottom: with a line spacing of 16, a
    // frame of 1 and a margin of 4, ten lines ask for 170 pixels.
    const int frame = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin());
    return {QPlainTextEdit::sizeHint().width(), LOG_VIEW_LINES * fontMetrics().lineSpacing() + frame};
}

// The mailbox is made with the view as its parent, so construct the handler on the view's thread.
LoggingHandlerFrame::Handler::Handler(QPlainTextEdit* text_view)
    : _text_view(text_view), _mailbox(new threads::ThreadMailbox(text_view)) {
    set_level(spdlog::level::info);
    // The empty last argument drops spdlog's own line ending, since append_tagged_line adds the
    // newline.
    set_formatter(std::make_unique<spdlog::pattern_formatter>("[%H:%M:%S] %v ", spdlog::pattern_time_type::local, ""));
    // The keys must match the names that console::level_display_name returns; tag_format gives a
    // level without an entry the default format.
    _tags = {
        {"INFO", coloured(LOG_FG)},
        {"DEBUG", coloured(LOG_DEBUG_COLOR)},
        {"WARNING", coloured(LOG_WARNING_COLOR)},
        {"ERROR", coloured(LOG_ERROR_COLOR)},
        {"CRITICAL", coloured(LOG_ERROR_COLOR, true)},
    };
    QPalette palette = text_view->palette();
    palette.setColor(QPalette::Base, QColor(LOG_BG));
    palette.setColor(QPalette::Text, QColor(LOG_FG));
    text_view->setPalette(palette);
    text_view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; }").arg(LOG_BG, LOG_FG));
    text_view->setReadOnly(true);
}

QTextCharFormat LoggingHandlerFrame::Handler::tag_format(const std::string& level_name) const {
    const auto tag = _tags.find(level_name);
    return tag == _tags.end() ? QTextCharFormat() : tag->second;
}

// Runs on the logging thread with the sink's mutex held. The text is copied into a QString because
// msg only borrows its payload, while a posted line is shown later.
void LoggingHandlerFrame::Handler::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    const QString line = QString::fromUtf8(formatted.data(), static_cast<qsizetype>(formatted.size()));
    const QTextCharFormat format = tag_format(console::level_display_name(msg.level));
    QPlainTextEdit* view = _text_view.data();
    threads::ThreadMailbox* mailbox = _mailbox.data();
    if (view == nullptr || mailbox == nullptr) {
        return;
    }
    // The view belongs to the GUI thread; a record from elsewhere is handed over.
    if (QThread::currentThread() == view->thread()) {
        append_tagged_line(view, line, format);
    } else {
        // The view may be destroyed between posting and delivery, so the pointer is tested again
        // when the line is about to be appended.
        QPointer<QPlainTextEdit> guarded(view);
        mailbox->post([guarded, line, format] {
            if (guarded) {
                append_tagged_line(guarded.data(), line, format);
            }
        });
    }
}

LoggingHandlerFrame::LoggingHandlerFrame(QWidget* parent)
    : QFrame(parent), _text_view(new LogTextView(this)), _scroll_bar(new QScrollBar(Qt::Vertical, this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 0);
    grid->setRowStretch(0, 1);
    grid->addWidget(_text_view, 0, 0);
    grid->addWidget(_scroll_bar, 0, 1);
    _scroll_bar->setFixedWidth(LOG_SCROLLBAR_WIDTH_PX);
    // Only hides the inner bar: it still tracks range and position, which the visible bar and
    // append_tagged_line rely on.
    _text_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _link_scroll_bar();
    // Shared ownership lets a logger keep the sink after the frame is gone.
    logging_handler = std::make_shared<Handler>(_text_view);
}

// The pane's own scroll bar stands beside the view and mirrors the view's
// internal one in both directions.
void LoggingHandlerFrame::_link_scroll_bar() {
    QScrollBar* inner = _text_view->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, _scroll_bar, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, _scroll_bar, &QScrollBar::setValue);
    // The two-way link does not loop, because QScrollBar emits valueChanged only when the value
    // really changes.
    connect(_scroll_bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // The signals report later changes only, so the present range is copied once.
    _scroll_bar->setRange(inner->minimum(), inner->maximum());
}

// An spdlog logger does not lock its sink list, so no other thread may log through window during
// this call or detach_log_pane.
void attach_log_pane(spdlog::logger& window, const std::shared_ptr<spdlog::sinks::sink>& pane) {
    window.sinks().push_back(pane);
    console::neighbour_warnings()->add_sink(pane);
}

void detach_log_pane(spdlog::logger& window, const std::shared_ptr<spdlog::sinks::sink>& pane) {
    // The neighbours log from other threads: the relay's lock ensures that
    // none is inside the pane's sink once this returns.
    console::neighbour_warnings()->remove_sink(pane);
    auto& sinks = window.sinks();
    // Removes every entry for the pane and does nothing if it was not attached.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), pane), sinks.end());
}

}  // namespace halvex::app
