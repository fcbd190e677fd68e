// A stop request from outside (SIGINT, SIGTERM; on Windows the console's
// events and the end of the user's session) closes the window the way the
// window manager's close does: "Quit" is logged, the connection ends as STOP
// ends it (its adapter closed, its port let go) and the program exits with
// status 0.
#pragma once

#include <QWidget>

namespace halvex::app {

// Installs the stop handlers (core/stop_signals.hpp) and closes window from
// its event loop at the first request, also one that came before this call.
// The watch lives as long as window. Call once per window.
void close_on_stop_requests(QWidget& window);

}  // namespace halvex::app
