// One owner per adapter. The terminal's exclusive-open flag and a lock file
// named after the path stop other users, but root passes both, and a second
// path to the same device (a symlink, /dev/serial/by-id/...) has another lock
// file name: an advisory lock on the open descriptor holds against all of them.
#pragma once

#include <QSerialPort>

namespace halvex::can {

// Takes an exclusive lock on the open port's descriptor, released when the
// port closes; false when another process holds one. Always true where the
// system itself opens ports exclusively (Windows).
[[nodiscard]] bool lock_port_exclusively(QSerialPort& port);

}  // namespace halvex::can
