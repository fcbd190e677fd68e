// The whole program on the offscreen platform: the real window, driven by
// mouse clicks, against the simulated fan controller behind a simulated SLCAN
// adapter on a pseudo-terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPushButton>

#include <gtest/gtest.h>

#include "app/window/config_window.hpp"
#include "console/logger.hpp"
#include "e2e/log_capture.hpp"
#include "simulator.hpp"

namespace halvex::app::test {

inline constexpr const char* SIM_PORT_DESCRIPTION = "Simulated CAN adapter (sim)";

class RigTest : public ::testing::Test {
protected:
    RigTest() : log(console::WINDOW_LOGGER_NAME) {}
    void TearDown() override;

    // Starts the simulated controller and offers its port to the window.
    void start_rig(sim::Options options = {});
    // Builds and shows the window; START makes its access point with factory.
    void open_window(AccessPointFactory factory = open_access_point);
    // start_rig, open_window, then START; the window must end up connected.
    void connect_window(sim::Options options = {}, AccessPointFactory factory = open_access_point);

    // A left click in the middle of the button, as the user makes it, and
    // then the events until the command it started has ended, so that its
    // log lines are there when this returns.
    void click(QPushButton* button) const;
    // Processes events until no command is under way; whether that came
    // within wait_until's bound.
    [[nodiscard]] bool wait_for_command() const;
    // Processes events until done holds or the deadline passes.
    static bool wait_until(const std::function<bool()>& done,
                           std::chrono::milliseconds deadline = std::chrono::seconds(15));

    // As the state table in docs/CONNECTION.md says, and not busy.
    void expect_state(bool connected) const;
    void expect_disconnected() const { expect_state(false); }
    void expect_connected() const { expect_state(true); }
    [[nodiscard]] bool busy_cursor() const;
    [[nodiscard]] QString picker_text(std::size_t index) const;
    // Chooses the text in the picker the way a user does, by keyboard.
    void choose(std::size_t picker, const QString& text) const;

    LogCapture log;
    std::unique_ptr<sim::Simulator> simulator;
    sim::SimulatorPaths paths;
    std::vector<console::PortInfo> ports;
    // The window's Qt SerialBus channels: none unless a test offers some.
    BusChannelLister bus_channel_lister = [] { return std::vector<can::BusChannelInfo>{}; };
    std::atomic<int> port_list_calls{0};
    std::unique_ptr<ConfigWindow> window;
};

}  // namespace halvex::app::test
