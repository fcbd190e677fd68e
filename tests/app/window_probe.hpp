// Stands in for a connection where a test has no bus: the controller's view
// of whether one is open, and the end of one by a lost link.
#pragma once

#include "app/window/config_window.hpp"

namespace halvex::app {

struct DeviceControllerProbe {
    static void set_running(DeviceController& controller, bool running) { controller._running = running; }
    static void lose_link(DeviceController& controller) { controller._on_disconnected(true); }
};

struct ConfigWindowProbe {
    static void set_running(ConfigWindow& window, bool running) {
        DeviceControllerProbe::set_running(*window.controller(), running);
    }
    static void lose_link(ConfigWindow& window) { DeviceControllerProbe::lose_link(*window.controller()); }
};

}  // namespace halvex::app
