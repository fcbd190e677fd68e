// The window while its controller works on the bus: the GUI thread goes on
// handling events, closing ends the exchange under way as STOP does and then
// quits, and a write's read-back keeps READ and WRITE disabled.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTimer>

#include "e2e/intercepting_access_point.hpp"
#include "e2e/rig_fixture.hpp"
#include "e2e/window_thread_call.hpp"
#include "support/heard_nodes_line.hpp"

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

}  // namespace
}  // namespace halvex::app::test
