// Ctrl+C or a termination request closes the demo's window the way the
// window manager would, so that the connection ends, the simulator stops and
// its port link is removed before the program exits.
#pragma once

#include <QWidget>

namespace halvex::demo {

// SIGINT and SIGTERM close window from the event loop (a self-pipe watched by
// a socket notifier parented to window). Call once.
void close_on_stop_signals(QWidget& window);

}  // namespace halvex::demo
