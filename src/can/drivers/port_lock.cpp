#include "can/drivers/port_lock.hpp"

#ifndef _WIN32
#include <sys/file.h>

#include <cerrno>
#endif

namespace halvex::can {

bool lock_port_exclusively(QSerialPort& port) {
#ifdef _WIN32
    (void)port;
    return true;
#else
    const auto descriptor = static_cast<int>(port.handle());
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // Only another holder counts; a descriptor that takes no locks at all
    // (some file systems) is no reason to refuse the port.
    return result == 0 || errno != EWOULDBLOCK;
#endif
}

}  // namespace halvex::can
