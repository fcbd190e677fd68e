// Failures at chosen moments of an exchange: a fetch or a send that fails, an
// adapter pulled while waiting, answers that never come or cannot be read,
// and a shutdown that hangs.
#include <algorithm>
#include <chrono>
#include <future>

#include <QPushButton>
#include <QTest>

#include "app/platform/stop_runner.hpp"
#include "core/errors.hpp"
#include "e2e/intercepting_access_point.hpp"
#include "e2e/rig_fixture.hpp"
#include "e2e/window_thread_call.hpp"
#include "support/heard_nodes_line.hpp"

namespace halvex::app::test {
namespace {

using namespace std::chrono_literals;
using protocol::CanSettingsMsg;
using protocol::RxCanMessage;

// Edits the fetched batch in place, so the exchange misses its answer while the controller's other
// messages still pass and it still counts as heard.
void drop_settings_messages(std::vector<RxCanMessage>& messages) {
    std::erase_if(messages, [](const RxCanMessage& m) { return m.pgn == CanSettingsMsg::PGN; });
}

// A hook set after connect_intercepted() leaves the opening and its first read alone; one set
// before open_window() strikes during START.
class InterruptionTest : public RigTest {
protected:
    // The release comes first, because a shutdown held by hang_in_shutdown() cannot end without
    // it. The last wait keeps a leftover stop thread from being counted in the next test. A test
    // must not set release_stop itself: a second set_value() throws.
    void TearDown() override {
        release_stop.set_value();
        RigTest::TearDown();
        EXPECT_TRUE(wait_until([] { return unfinished_stop_threads() == 0; }));
    }

    void connect_intercepted() {
        connect_window({}, intercepting_factory(hooks));
        log.mark();
    }

    // The user's STOP while an exchange waits for its answer, for a hook:
    // taken on the window's thread before the exchange goes on.
    [[nodiscard]] std::function<bool()> stop_from_the_window() const {
        // The window is dereferenced here, when the hook is made, so it must already be open. The
        // hook itself runs later, on the thread of the interrupted call.
        return [this, call = WindowThreadCall(*window)] { return call([this] { window->run_control(false); }); };
    }

    void hang_in_shutdown() {
        // get_future() may be called only once per promise, so a test can call this once. The
        // future is shared because std::function needs a callable that can be copied.
        hooks->before_stop = [released = release_stop.get_future().share()] { released.wait(); };
    }

    std::shared_ptr<AccessPointHooks> hooks = std::make_shared<AccessPointHooks>();
    std::promise<void> release_stop;
};

// After the opening, only the disconnect is said, however often the layers
// below the window say it.
TEST_F(InterruptionTest, AFetchFailureDuringTheFirstReadLogsTheDisconnect) {
    hooks->on_fetch = [](std::vector<RxCanMessage>&) { throw CanError("The CAN bus is not connected."); };
    start_rig();
    open_window(intercepting_factory(hooks));
    click(window->start_stop_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"CAN interface opened", "CAN device disconnected"}));
    expect_disconnected();
}

TEST_F(InterruptionTest, ReadWithoutAnAnswerStaysConnected) {
    connect_intercepted();
    hooks->on_fetch = drop_settings_messages;
    click(window->read_button());
    // The number of frames heard is not fixed, so the counts are masked before the texts are
    // compared.
    EXPECT_EQ(halvex::testing::with_frame_counts_hidden(log.shown_texts()),
              (std::vector<std::string>{"No response received on configuration read",
                                        halvex::testing::CONTROLLER_HEARD_ONLY}));
    expect_connected();
}

TEST_F(InterruptionTest, ReadWithAnUndecodableAnswerLogsWhyAndStaysConnected) {
    connect_intercepted();
    hooks->on_fetch = [](std::vector<RxCanMessage>& messages) {
        for (auto& m : messages) {
            // Only byte 4 changes, so the message still passes for the answer by its PGN and fails
            // in decoding. The size check keeps the write inside shorter messages.
            if (m.pgn == CanSettingsMsg::PGN && m.data.size() > 4) {
                m.data[4] = 7;  // no such motor type
            }
        }
    };
    click(window->read_button());
    const auto texts = log.shown_texts();
    ASSERT_EQ(texts.size(), 3U) << ::testing::PrintToString(texts);
    // rfind from position 0 tests for a prefix; the parser's own reason after it is left open.
    EXPECT_EQ(texts[0].rfind("Failed to parse response (FW version mismatch?): ", 0), 0U) << texts[0];
    EXPECT_EQ(texts[1], "No response received on configuration read");
    EXPECT_TRUE(texts[2].ends_with("; 128 answered, but the answer could not be read")) << texts[2];
    expect_connected();
}

// A pulled adapter ends the wait at once: nothing is said of the
// controller's silence, since the link is to blame.
TEST_F(InterruptionTest, ReadWhileTheAdapterIsPulledLogsOnlyTheDisconnect) {
    connect_intercepted();
    // Without this, an answer that arrived just before the unplug could still complete the read.
    hooks->on_fetch = drop_settings_messages;
    hooks->after_request = [this] { simulator->unplug(); };
    click(window->read_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"CAN device disconnected"}));
    expect_disconnected();
}

TEST_F(InterruptionTest, StartWhileTheAdapterIsPulledLogsOnlyTheDisconnect) {
    // Set before the window opens, so the adapter goes during START's own first read; the log
    // therefore still begins with the opening.
    hooks->on_fetch = drop_settings_messages;
    hooks->after_request = [this] { simulator->unplug(); };
    start_rig();
    open_window(intercepting_factory(hooks));
    click(window->start_stop_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"CAN interface opened", "CAN device disconnected"}));
    expect_disconnected();
}

TEST_F(InterruptionTest, WriteWhoseSendFailsDisconnectsAndSaysSo) {
    connect_intercepted();
    // The simulator stays plugged in here: the exception alone has to bring about the disconnect.
    hooks->before_send = [] { throw SerialPortError("The adapter is gone."); };
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(),
              (std::vector<std::string>{"CAN device disconnected", "No response received on configuration write"}));
    expect_disconnected();
}

TEST_F(InterruptionTest, WriteWhileTheAdapterIsPulledDisconnects) {
    connect_intercepted();
    // The adapter goes once the send has returned, so the failure meets the wait for the answer
    // and not the send.
    hooks->after_send = [this] { simulator->unplug(); };
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(),
              (std::vector<std::string>{"CAN device disconnected", "No response received on configuration write"}));
    expect_disconnected();
}

TEST_F(InterruptionTest, ASettingsMessageTooShortForAStatusIsNotTheWritesAnswer) {
    connect_intercepted();
    // True from the write's send until the read-back's request: only fetches in between get the
    // short message, and the verification sees real ones alone. It is atomic because hooks run on
    // the calling thread, and shared so that the three lambdas use one flag.
    auto writing = std::make_shared<std::atomic<bool>>(false);
    hooks->before_send = [writing] { *writing = true; };
    hooks->after_request = [writing] { *writing = false; };
    hooks->on_fetch = [writing](std::vector<RxCanMessage>& messages) {
        if (*writing) {
            // Put in front, so that the write meets the three-byte message before a real answer in
            // the same batch and has to pass over it.
            messages.insert(messages.begin(), RxCanMessage{0.0, CanSettingsMsg::PGN, {0x73, 0xA6, 0x00}});
        }
    };
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"Configuration written and verified successfully"}));
}

TEST_F(InterruptionTest, AStopClickedDuringAnExchangeTakesEffectWhenTheBusyStateEnds) {
    connect_intercepted();
    // The hook returns only after the stop was taken, so the closing is logged before the read's
    // success; the answer still counts.
    hooks->after_request = [stop = stop_from_the_window()] { EXPECT_TRUE(stop()); };
    click(window->read_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"CAN interface closed", "Configuration read successfully"}));
    expect_disconnected();
}

// The controller accepted the write; the user's STOP only kept it from being
// read back, which is no failure.
TEST_F(InterruptionTest, AStopClickedWhileAWriteWaitsLeavesItWrittenButNotVerified) {
    connect_intercepted();
    // A changed setting makes the outcome visible on both sides: the simulator stores 30 A, while
    // the window stays dirty because nothing was read back.
    choose(FUSE_PICKER, "30 [A]");
    hooks->after_send = [stop = stop_from_the_window()] { EXPECT_TRUE(stop()); };
    click(window->write_button());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{
                                     "CAN interface closed",
                                     "Configuration written (status 0), but not verified: the connection was closed"}));
    // Guards the front() below, which needs at least one entry.
    ASSERT_EQ(log.starting_with("Configuration written (status 0)").size(), 1U);
    EXPECT_EQ(log.starting_with("Configuration written (status 0)").front().level, spdlog::level::warn);
    EXPECT_EQ(simulator->stored_record().control_fuse_setting, protocol::ControlFuseSetting::AMPS_30_1);
    EXPECT_TRUE(window->is_config_dirty());
    expect_disconnected();
}

TEST_F(InterruptionTest, StopReturnsWhileTheShutdownHangs) {
    connect_intercepted();
    hang_in_shutdown();
    const auto clicked = std::chrono::steady_clock::now();
    click(window->start_stop_button());
    const auto waited = std::chrono::steady_clock::now() - clicked;
    // The lower bound shows that STOP gives the shutdown some time, with a little slack for
    // timing; the upper one shows that it gives up. The shutdown's thread is then still unfinished
    // and ends only when TearDown releases it.
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 10s) << "STOP waited for the hanging shutdown";
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"CAN interface closed"}));
    EXPECT_EQ(unfinished_stop_threads(), 1U);
    expect_disconnected();
}

TEST_F(InterruptionTest, ClosingWhileTheShutdownHangsStillEndsTheWindow) {
    connect_intercepted();
    hang_in_shutdown();
    window->close();
    // Closing may finish after close() has returned, so the end is waited for. "Quit" comes before
    // the interface's closing, the reverse of neither line being lost to the hang.
    ASSERT_TRUE(wait_until([this] { return window->is_closed(); }));
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"Quit", "CAN interface closed"}));
    EXPECT_EQ(unfinished_stop_threads(), 1U);
}

}  // namespace
}  // namespace halvex::app::test
