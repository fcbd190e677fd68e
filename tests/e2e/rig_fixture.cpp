/*
 * Joins a simulated controller to the real window and turns user actions into calls that return
 * once the command they began has ended. start_rig stores the simulator's link in ports, which the
 * window's port lister reads on every call, so it runs before open_window. The waiting helpers
 * process Qt events on the calling thread, and expect_state checks the widgets against one
 * connected flag.
 */
#include "e2e/rig_fixture.hpp"

#include <thread>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include "app/command_wait.hpp"
#include "app/look/window_styles.hpp"
#include "app/window_fixture.hpp"

namespace halvex::app::test {

// Tests that loop over cases call this themselves and the framework calls it once more, so a
// window already gone must do no harm. The simulator is null when no rig was started or a test
// moved it out.
void RigTest::TearDown() {
    // The host leaves the bus before the simulated controller goes.
    window.reset();
    if (simulator) {
        simulator->stop();
    }
}

void RigTest::start_rig(sim::Options options) {
    simulator = std::make_unique<sim::Simulator>(options);
    paths = simulator->start();
    ports = {{paths.link, SIM_PORT_DESCRIPTION}};
}

void RigTest::open_window(AccessPointFactory factory) {
    window = std::make_unique<ConfigWindow>(
        [this] {
            ++port_list_calls;
            // Read anew on each call, so a second start_rig reaches an open window when it next
            // lists its ports.
            return ports;
        },
        std::move(factory), bus_channel_lister);
    window->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
}

void RigTest::connect_window(sim::Options options, AccessPointFactory factory) {
    start_rig(options);
    open_window(std::move(factory));
    click(window->start_stop_button());
    ASSERT_TRUE(window->is_running()) << "START did not connect";
    ASSERT_TRUE(log.contains("Configuration read successfully"));
}

void RigTest::click(QPushButton* button) const {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(wait_for_command());
}

// The call is fully qualified because the member of the same name would otherwise hide the free
// function. Without a window there is nothing to wait for, which counts as success.
bool RigTest::wait_for_command() const { return window == nullptr || halvex::app::test::wait_for_command(*window); }

bool RigTest::wait_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        // Work queued for this thread runs only here. The call returns early when no events are
        // pending, so the sleep below keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool RigTest::busy_cursor() const {
    // Without the attribute the window has no cursor of its own, and cursor() would report an
    // inherited or default shape.
    return window->window()->testAttribute(Qt::WA_SetCursor) && window->window()->cursor().shape() == Qt::WaitCursor;
}

QString RigTest::picker_text(std::size_t index) const { return window->picker(index)->currentText(); }

// The two rows of the state table in docs/CONNECTION.md.
void RigTest::expect_state(bool connected) const {
    // EXPECT rather than ASSERT, so one run reports every widget that disagrees with the state.
    EXPECT_EQ(window->is_running(), connected);
    EXPECT_EQ(window->port_picker()->isEnabled(), !connected);
    EXPECT_EQ(window->start_stop_button()->text(),
              QString::fromUtf8(connected ? "\xE2\x8F\xB9  STOP" : "\xE2\x96\xB6  START"));
    EXPECT_TRUE(window->start_stop_button()->isEnabled());
    EXPECT_EQ(window->read_button()->isEnabled(), connected);
    EXPECT_EQ(window->write_button()->isEnabled(), connected);
    EXPECT_EQ(window->status_label()->text(),
              QString::fromUtf8(connected ? "\xE2\x97\x8F  Connected" : "\xE2\x97\x8F  Disconnected"));
    EXPECT_EQ(look_of(*window->status_label()), connected ? STATUS_CONNECTED_LOOK : STATUS_DISCONNECTED_LOOK);
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        EXPECT_EQ(window->picker(i)->isEnabled(), connected) << "picker " << i;
    }
    EXPECT_FALSE(busy_cursor());
}

void RigTest::choose(std::size_t picker_index, const QString& text) const {
    choose_by_keys(*window->picker(picker_index), text);
}

}  // namespace halvex::app::test
