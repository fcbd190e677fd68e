// The log pane: a read-only text view with its own scroll bar, and the sink
// that appends the window logger's records from INFO upwards, coloured by level.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCharFormat>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

class QScrollBar;

namespace halvex::threads {
class ThreadMailbox;
}  // namespace halvex::threads

namespace halvex::app {

inline constexpr int LOG_VIEW_LINES = 10;
inline constexpr int LOG_SCROLLBAR_WIDTH_PX = 10;

// Asks for room for LOG_VIEW_LINES lines; the window's grid may give more.
class LogTextView final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LogTextView(QWidget* parent);
    [[nodiscard]] QSize sizeHint() const override;
};

class LoggingHandlerFrame final : public QFrame {
    Q_OBJECT

public:
    // The pane's sink. Holds only a guarded pointer to the view, so records
    // made after the pane is gone are dropped.
    class Handler final : public spdlog::sinks::base_sink<std::mutex> {
    public:
        explicit Handler(QPlainTextEdit* text_view);
        // Character format of the tag named after a level ("INFO", "ERROR", ...).
        [[nodiscard]] QTextCharFormat tag_format(const std::string& level_name) const;

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override;
        void flush_() override {}

    private:
        QPointer<QPlainTextEdit> _text_view;
        QPointer<threads::ThreadMailbox> _mailbox;  // hands records from other threads to the view's
        std::map<std::string, QTextCharFormat> _tags;
    };

    explicit LoggingHandlerFrame(QWidget* parent);

    [[nodiscard]] QPlainTextEdit* text_view() const { return _text_view; }
    [[nodiscard]] QScrollBar* scroll_bar() const { return _scroll_bar; }

    std::shared_ptr<Handler> logging_handler;

private:
    void _link_scroll_bar();

    LogTextView* _text_view;
    QScrollBar* _scroll_bar;
};

// The pane's sink takes every record of the window's logger from INFO up and
// the warnings of its neighbours (neighbour_warnings()); detaching ends both.
void attach_log_pane(spdlog::logger& window, const std::shared_ptr<spdlog::sinks::sink>& pane);
void detach_log_pane(spdlog::logger& window, const std::shared_ptr<spdlog::sinks::sink>& pane);

}  // namespace halvex::app
