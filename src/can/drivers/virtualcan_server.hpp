// Qt's virtualcan plugin starts its loopback server inside the first process
// that opens a virtualcan device on a port nobody serves yet, on the thread
// that opens it; the server stops serving when that thread ends, while its
// port stays taken. A bus thread ends with its bus, so the server must not be
// started there: devices are opened on a thread of their own that lasts until
// the application object is destroyed, and then handed to the bus's thread.
// (Qt 6.4 also tries to start the server again from any thread that opens a
// device while another process serves the port, which Qt refuses noisily.)
//
// Qt also starts at most one server per process, on the first port asked
// for: a process can host the bus of one port only (it can still join a
// server that another process hosts on another port).
#pragma once

#include <memory>
#include <string>

#include <QCanBusDevice>
#include <QString>

class QThread;

namespace halvex::can {

// Creates the virtualcan device for channel and starts connecting it, on the
// server's thread (starting this process's server for the channel's port if no
// process serves that port yet); then moves it to target. Returns none with
// the plugin's reason in error when it cannot be created. Needs a Qt
// application object; blocks until done.
std::unique_ptr<QCanBusDevice> open_virtualcan_device(const std::string& channel, QThread* target, QString& error);

}  // namespace halvex::can
