// Waiting for the command a window handed to its controller, for programs
// and tests that drive the window without a test framework's event loop.
#pragma once

#include <chrono>

#include <QEventLoop>
#include <QTimer>

#include "app/window/config_window.hpp"

namespace halvex::app::test {

// Runs the event loop until no command is under way, at most bound; whether
// none is.
[[nodiscard]] inline bool wait_for_command(const ConfigWindow& window,
                                           std::chrono::milliseconds bound = std::chrono::milliseconds(20000)) {
    const DeviceController& controller = *window.controller();
    if (!controller.is_busy()) {
        return true;
    }
    QEventLoop loop;
    QObject::connect(&controller, &DeviceController::command_finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    loop.exec();
    return !controller.is_busy();
}

}  // namespace halvex::app::test
