/*
 * Plays the far end of a serial line through the master of a pseudo-terminal, whose slave the code
 * under test opens by path. Construction readies the slave and keeps its path; writing and reading
 * then loop on the one master descriptor, retrying interrupted or blocked calls. A read that runs
 * out of time returns what it has instead of throwing.
 */
#include "can/pty_pair.hpp"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace halvex::can::testing {

PtyPair::PtyPair() {
    _master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The slave cannot be opened until it is granted and unlocked, in this order.
    if (_master < 0 || ::grantpt(_master) != 0 || ::unlockpt(_master) != 0) {
        throw std::runtime_error("no pseudo-terminal available");
    }
    const char* name = ::ptsname(_master);
    if (name == nullptr) {
        throw std::runtime_error("pseudo-terminal has no slave name");
    }
    // Copied at once, since ptsname() may reuse its buffer.
    _slave_path = name;
}

PtyPair::~PtyPair() { close_master(); }

void PtyPair::write(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(_master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            throw std::runtime_error("writing the pseudo-terminal master failed");
        }
        if (n > 0) {
            // A write may take only part of the bytes; the next one starts after them.
            done += static_cast<std::size_t>(n);
        } else {
            pollfd writable{_master, POLLOUT, 0};
            ::poll(&writable, 1, 100);
        }
    }
}

std::string PtyPair::read_until(const std::function<bool(const std::string&)>& done,
                                std::chrono::milliseconds deadline) const {
    std::string read;
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Asked before the deadline is checked, so bytes from the last wait still count.
    while (!done(read)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd readable{_master, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        // May take in more than done needs; the surplus is returned too.
        const ssize_t n = ::read(_master, buffer, sizeof buffer);
        if (n > 0) {
            read.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            // EIO: the slave side is closed and nothing more will come. Wait a
            // little before polling again, since poll reports it at once.
            ::usleep(10'000);
        }
    }
    return read;
}

std::string PtyPair::read_bytes(std::size_t count, std::chrono::milliseconds deadline) const {
    return read_until([count](const std::string& read) { return read.size() >= count; }, deadline);
}

void PtyPair::close_master() {
    if (_master >= 0) {
        ::close(_master);
        // Lets the destructor follow an explicit close without closing a reused descriptor.
        _master = -1;
    }
}

}  // namespace halvex::can::testing
