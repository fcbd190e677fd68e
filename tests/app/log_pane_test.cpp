/*
 * Drives a shown log pane through spdlog loggers and reads back the text, the formats and the
 * scroll positions it ends up with. The fixture's logger has the pane's handler as its only sink,
 * so what a test logs on its own thread can be read from the view right after the call. Later
 * tests attach the handler to the program's loggers, log from another thread, detach it again, and
 * let a handler outlive its pane.
 */
#include <memory>
#include <regex>
#include <thread>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <spdlog/sinks/null_sink.h>

#include "app/log/log_widget.hpp"
#include "app/look/app_config.hpp"
#include "console/logger.hpp"

namespace halvex::app {
namespace {

class LogPaneTest : public ::testing::Test {
protected:
    // The pane is given a fixed size and shown, so that its scroll bars work on a real layout. The
    // logger lets DEBUG through, so a DEBUG line missing from the view was held back by the
    // handler and not by the logger.
    void SetUp() override {
        pane.resize(600, 200);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        logger->set_level(spdlog::level::debug);
    }

    [[nodiscard]] QString text() const { return pane.text_view()->toPlainText(); }

    // Format of the text of the last non-empty line.
    [[nodiscard]] QTextCharFormat last_line_format() const {
        // A logged line ends in a newline, which leaves an empty block at the end of the document;
        // step back to the last block with text.
        QTextBlock block = pane.text_view()->document()->lastBlock();
        while (block.isValid() && block.text().isEmpty()) {
            block = block.previous();
        }
        return block.begin().fragment().charFormat();
    }

    // Declared before the logger, which takes the pane's handler: members are initialised in the
    // order of their declaration.
    LoggingHandlerFrame pane{nullptr};
    std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("pane_test", pane.logging_handler);
};

TEST_F(LogPaneTest, LineIsTimeMessageAndTrailingBlank) {
    HALVEX_LOG_INFO(logger, "CAN interface opened");
    const std::regex form(R"(\[\d{2}:\d{2}:\d{2}\] CAN interface opened \n)");
    EXPECT_TRUE(std::regex_match(text().toStdString(), form)) << text().toStdString();
}

TEST_F(LogPaneTest, ShowsInfoAndUpOnlyColouredByLevel) {
    struct Case {
        spdlog::level::level_enum level;
        QColor colour;
        bool underlined;
    };
    const Case cases[] = {{spdlog::level::info, QColor(LOG_FG), false},
                          {spdlog::level::warn, QColor(255, 165, 0), false},
                          {spdlog::level::err, QColor(255, 0, 0), false},
                          {spdlog::level::critical, QColor(255, 0, 0), true}};
    for (const Case& c : cases) {
        SPDLOG_LOGGER_CALL(logger, c.level, "record");
        const QTextCharFormat format = last_line_format();
        EXPECT_EQ(format.foreground().color(), c.colour) << c.level;
        EXPECT_EQ(format.fontUnderline(), c.underlined) << c.level;
    }
    const QString before = text();
    HALVEX_LOG_DEBUG(logger, "CAN RX: dropped");
    EXPECT_EQ(text(), before);
    // The view holds no DEBUG line to look at, so the handler is asked for the format itself.
    EXPECT_EQ(pane.logging_handler->tag_format("DEBUG").foreground().color(), QColor("#888888"));
}

TEST_F(LogPaneTest, KeepsEveryLineAndScrollsToTheNewest) {
    for (int i = 0; i < 200; ++i) {
        HALVEX_LOG_INFO(logger, "line {}", i);
    }
    EXPECT_EQ(text().count(QLatin1Char('\n')), 200);
    QScrollBar* inner = pane.text_view()->verticalScrollBar();
    // A maximum above 0 shows that the lines overflow the view; without that, value and maximum
    // could agree as 0 and 0.
    EXPECT_GT(inner->maximum(), 0);
    EXPECT_EQ(inner->value(), inner->maximum());
    EXPECT_EQ(pane.scroll_bar()->value(), inner->value());
    EXPECT_EQ(pane.scroll_bar()->maximum(), inner->maximum());
    pane.scroll_bar()->setValue(0);
    EXPECT_EQ(inner->value(), 0);
    EXPECT_EQ(pane.scroll_bar()->width(), 10);
}

TEST_F(LogPaneTest, UserCannotType) {
    HALVEX_LOG_INFO(logger, "kept");
    const QString before = text();
    pane.text_view()->setFocus();
    QTest::keyClicks(pane.text_view(), "typed");
    QTest::keyClick(pane.text_view(), Qt::Key_Backspace);
    EXPECT_EQ(text(), before);
    EXPECT_TRUE(pane.text_view()->isReadOnly());
}

// The stack's warnings ("Address 176 lost ...") are for the user as much as the
// window's own, from whichever thread they come; its INFO and DEBUG are not.
TEST_F(LogPaneTest, AttachedPaneShowsTheNeighboursWarningsFromAnyThread) {
    // The one null sink is what must remain once the pane is detached.
    spdlog::logger window("pane_window", std::make_shared<spdlog::sinks::null_sink_mt>());
    attach_log_pane(window, pane.logging_handler);
    auto j1939 = console::neighbour_loggers().back();
    // With the level lowered, the INFO and DEBUG records leave the logger and must be stopped on
    // their way to the pane. The logger belongs to the whole process, so the test puts the level
    // back at the end.
    j1939->set_level(spdlog::level::debug);
    std::thread([&] {
        j1939->warn("Transfer of PGN 0x1ff01 from 0x80 timed out after packet 2 of 5");
        j1939->info("Address 176 claimed");
        j1939->debug("chatter");
    }).join();
    HALVEX_LOG_INFO(console::neighbour_loggers().front(), "access point info");
    window.info("window info");
    // Widgets belong to the GUI thread, so the wait runs the event loop until the other thread's
    // warning shows. The checks for absent records come after it, when the view has had time to
    // fill.
    EXPECT_TRUE(QTest::qWaitFor([this] { return text().contains("timed out after packet 2 of 5 "); }, 10000))
        << text().toStdString();
    EXPECT_TRUE(text().contains("window info "));
    EXPECT_FALSE(text().contains("claimed"));
    EXPECT_FALSE(text().contains("chatter"));
    EXPECT_FALSE(text().contains("access point info"));
    detach_log_pane(window, pane.logging_handler);
    EXPECT_TRUE(window.sinks().size() == 1);
    j1939->warn("after the pane");
    window.info("window after the pane");
    // Runs the event loop for a while, so that a record still on its way would show up before the
    // check.
    QTest::qWait(50);
    EXPECT_FALSE(text().contains("after the pane"));
    j1939->set_level(spdlog::level::info);
}

TEST_F(LogPaneTest, RecordsAfterThePaneIsGoneAreDropped) {
    auto orphan = std::make_unique<LoggingHandlerFrame>(nullptr);
    auto orphan_logger = std::make_shared<spdlog::logger>("orphan", orphan->logging_handler);
    // The logger still holds the handler, which therefore outlives the pane and must cope without
    // its view.
    orphan.reset();
    EXPECT_NO_THROW(HALVEX_LOG_ERROR(orphan_logger, "nobody reads this"));
}

}  // namespace
}  // namespace halvex::app
