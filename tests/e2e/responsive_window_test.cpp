// The window while its controller works on the bus: the GUI thread goes on
// handling events, closing ends the exchange under way as STOP does and then
// quits, and a write's read-back keeps READ and WRITE disabled.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "e2e/intercepting_access_point.hpp"
#include "e2e/rig_fixture.hpp"
#include "e2e/window_thread_call.hpp"
#include "support/example_config_file.hpp"
#include "support/heard_nodes_line.hpp"
#include "support/temp_dir.hpp"

namespace halvex::app::test {
namespace {

using protocol::CanSettingsMsg;
using protocol::RxCanMessage;

class ResponsiveWindowTest : public RigTest {
protected:
    void connect_intercepted() {
        connect_window({}, intercepting_factory(hooks));
        call_window.emplace(*window);
        log.mark();
    }
    // From a hook, which runs on the controller's worker thread: job runs on
    // the window's thread before the exchange goes on.
    void on_the_window(const std::function<void()>& job) const { EXPECT_TRUE((*call_window)(job)); }

    std::shared_ptr<AccessPointHooks> hooks = std::make_shared<AccessPointHooks>();
    // Made on the window's thread, for the hooks.
    std::optional<WindowThreadCall> call_window;
};

TEST_F(ResponsiveWindowTest, TheWindowHandlesEventsWhileReadWaitsForItsAnswer) {
    connect_intercepted();
    hooks->on_fetch = [](std::vector<RxCanMessage>& messages) {
        std::erase_if(messages, [](const RxCanMessage& m) { return m.pgn == CanSettingsMsg::PGN; });
    };
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    QTest::mouseClick(window->read_button(), Qt::LeftButton);
    ASSERT_TRUE(window->controller()->is_busy()) << "READ ended before the window could handle an event";
    EXPECT_FALSE(window->read_button()->isEnabled());
    EXPECT_TRUE(busy_cursor());
    const int ticks_before = ticks;
    ASSERT_TRUE(wait_for_command());
    // The wait is the whole 2 s time-out: a timer of 10 ms fires far more
    // often than this while nothing holds the thread up.
    EXPECT_GE(ticks - ticks_before, 20);
    EXPECT_EQ(halvex::testing::with_frame_counts_hidden(log.shown_texts()),
              (std::vector<std::string>{"No response received on configuration read",
                                        halvex::testing::CONTROLLER_HEARD_ONLY}));
    expect_connected();
}

struct CloseCase {
    const char* what;
    bool writes;  // WRITE, else READ
    std::vector<std::string> lines;
};

TEST_F(ResponsiveWindowTest, ClosingDuringAnExchangeEndsItAsStopDoesAndQuits) {
    const CloseCase cases[] = {
        {"READ", false, {"Quit", "CAN interface closed", "Configuration read successfully"}},
        {"WRITE",
         true,
         {"Quit", "CAN interface closed",
          "Configuration written (status 0), but not verified: the connection was closed"}},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        connect_intercepted();
        const auto close_window = [this] { on_the_window([this] { window->close(); }); };
        (c.writes ? hooks->after_send : hooks->after_request) = close_window;
        click(c.writes ? window->write_button() : window->read_button());
        ASSERT_TRUE(wait_until([this] { return window->is_closed(); }));
        EXPECT_EQ(log.shown_texts(), c.lines);
        EXPECT_FALSE(window->is_running());
        EXPECT_FALSE(window->isVisible());
        hooks = std::make_shared<AccessPointHooks>();
        TearDown();
    }
}

// The busy state has ended with the write's own exchange; the read-back that
// follows leaves READ and WRITE disabled until it has ended.
TEST_F(ResponsiveWindowTest, ReadAndWriteStayDisabledDuringTheReadBack) {
    connect_intercepted();
    choose(FUSE_PICKER, "30 [A]");
    bool sent = false;
    std::vector<bool> during_read_back;  // READ, WRITE, START/STOP enabled; busy cursor
    hooks->after_send = [&sent] { sent = true; };
    hooks->after_request = [&] {
        if (!sent) {
            return;
        }
        on_the_window([&] {
            during_read_back = {window->read_button()->isEnabled(), window->write_button()->isEnabled(),
                                window->start_stop_button()->isEnabled(), busy_cursor()};
        });
    };
    click(window->write_button());
    EXPECT_EQ(during_read_back, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"Configuration written and verified successfully"}));
    expect_connected();
}

// A picker changed while READ waits would be overwritten by the answer: the
// pickers take no input until the command has ended, and then take it again.
TEST_F(ResponsiveWindowTest, ThePickersTakeNoInputUntilTheCommandHasEnded) {
    connect_intercepted();
    const QString shown = picker_text(FUSE_PICKER);
    QString during;
    hooks->after_request = [&] {
        on_the_window([&] {
            window->picker(FUSE_PICKER)->setFocus();
            QTest::keyClick(window->picker(FUSE_PICKER), Qt::Key_Down);
            during = picker_text(FUSE_PICKER);
        });
    };
    click(window->read_button());
    EXPECT_EQ(during, shown);
    EXPECT_EQ(picker_text(FUSE_PICKER), shown);
    EXPECT_FALSE(window->is_config_dirty());
    EXPECT_EQ(halvex::testing::with_frame_counts_hidden(log.shown_texts()),
              (std::vector<std::string>{"Configuration read successfully"}));

    hooks->after_request = nullptr;
    QTest::keyClick(window->picker(FUSE_PICKER), Qt::Key_Down);
    EXPECT_NE(picker_text(FUSE_PICKER), shown) << "the picker stays deaf after the command";
    EXPECT_TRUE(window->is_config_dirty());
}

// A file chosen or dropped while READ waits opens once READ has shown the
// controller's configuration, so the file's settings are what stays on screen.
TEST_F(ResponsiveWindowTest, AFileOpenedDuringACommandOpensOnceItHasEnded) {
    connect_intercepted();
    const halvex::testing::TempDir dir;
    const std::filesystem::path path = dir.file("during.yaml");
    std::string text = halvex::testing::EXAMPLE_CONFIG_FILE;
    text.replace(text.find("AMPS_20_4"), std::string("AMPS_20_4").size(), "AMPS_30_1");
    std::ofstream(path, std::ios::binary) << text;
    hooks->after_request = [&] { on_the_window([&] { window->open_config_file(path); }); };
    click(window->read_button());
    const std::vector<std::string> lines = log.shown_texts();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], "Configuration read successfully");
    EXPECT_EQ(lines[1].rfind("Configuration file ", 0), 0U) << lines[1];
    EXPECT_EQ(picker_text(FUSE_PICKER), "30 [A]");
    EXPECT_TRUE(window->is_config_dirty());
}

}  // namespace
}  // namespace halvex::app::test
