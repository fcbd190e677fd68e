// Qt's virtualcan plugin starts its loopback server inside the first process
// that opens a virtualcan device on a port nobody serves yet, on the thread
// that opens it; the server stops serving when that thread ends, while its
// port stays taken. A bus thread ends with its bus, so the server must not be
// started there: this starts it on a thread of its own that lasts until the
// application object is destroyed.
//
// Qt also starts at most one server per process, on the first port asked
// for: a process can host the bus of one port only (it can still join a
// server that another process hosts on another port).
#pragma once

#include <string>

namespace halvex::can {

// Starts this process's server for the channel's port if no process serves
// that port yet. Does nothing for a channel that names another host. Needs a
// Qt application object; blocks until done.
void ensure_virtualcan_server(const std::string& channel);

}  // namespace halvex::can
