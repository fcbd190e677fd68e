// Reaches into the window's state where a test stands in for a connection.
#pragma once

#include "app/window/config_window.hpp"

namespace halvex::app {

struct ConfigWindowProbe {
    static void set_running(ConfigWindow& window, bool running) { window._running = running; }
    static void set_pickers_state(ConfigWindow& window, PickerState state) { window._set_pickers_state(state); }
    static void set_action_buttons_state(ConfigWindow& window, bool enabled) {
        window._set_action_buttons_state(enabled);
    }
    static void set_dirty(ConfigWindow& window, bool dirty) { window._set_dirty(dirty); }
    static const std::vector<QString>& baseline(const ConfigWindow& window) { return window._original_picker_values; }
    static protocol::MsgConfig record_from_screen(const ConfigWindow& window) { return window._record_from_screen(); }
};

}  // namespace halvex::app
