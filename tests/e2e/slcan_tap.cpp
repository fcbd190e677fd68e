/*
 * Relays bytes between the host's pseudo-terminal and the adapter's port on one background thread,
 * which starts in the constructor and is joined in the destructor. Bytes from the host are also
 * appended to a record that test threads copy or wait on under the same mutex. A free function
 * then cuts such a record into commands.
 */
#include "e2e/slcan_tap.hpp"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace halvex::testing {

namespace {

constexpr int POLL_MS = 20;

// Short writes advance the pointer and go on; a full non-blocking descriptor is polled and tried
// again, so bytes keep their order.
void write_all(int to, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(to, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;  // the other side has gone; the bytes have nowhere to go
        } else {
            pollfd writable{to, POLLOUT, 0};
            ::poll(&writable, 1, POLL_MS);
        }
    }
}

}  // namespace

SlcanTap::SlcanTap(const std::string& adapter_path) {
    _adapter = ::open(adapter_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios raw{};
    if (_adapter < 0 || ::tcgetattr(_adapter, &raw) != 0) {
        throw std::runtime_error("cannot open the adapter's port " + adapter_path);
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(_adapter, TCSANOW, &raw);
    // The host's side raw as well, before the host sees it: the serial port
    // puts back what it found when it closes, and a cooked terminal would
    // echo the adapter's last replies as if the host had written them.
    termios host_side{};
    if (::tcgetattr(_host_side.master_fd(), &host_side) == 0) {
        ::cfmakeraw(&host_side);
        ::tcsetattr(_host_side.master_fd(), TCSANOW, &host_side);
    }
    // Started last, because run() uses both descriptors at once and a throw above must leave no
    // thread to join.
    _thread = std::thread([this] { run(); });
}

SlcanTap::~SlcanTap() {
    {
        std::scoped_lock lock(_lock);
        _stopping = true;
    }
    // Joined with the lock released, since run() takes it to see the flag, and before the close,
    // so the thread never uses a closed descriptor.
    _thread.join();
    ::close(_adapter);
}

std::string SlcanTap::host_bytes() const {
    std::scoped_lock lock(_lock);
    return _host_bytes;
}

bool SlcanTap::wait_for_host(const std::function<bool(const std::string&)>& done,
                             std::chrono::milliseconds bound) const {
    std::unique_lock lock(_lock);
    // The predicate runs with the lock held, so done must not call host_bytes(), which would lock
    // the same mutex again.
    return _wrote.wait_for(lock, bound, [&] { return done(_host_bytes); });
}

void SlcanTap::run() {
    for (;;) {
        {
            std::scoped_lock lock(_lock);
            if (_stopping) {
                return;
            }
        }
        pollfd ends[2] = {{_host_side.master_fd(), POLLIN, 0}, {_adapter, POLLIN, 0}};
        ::poll(ends, 2, POLL_MS);
        // Both directions get a turn each round, so steady traffic one way cannot starve the
        // other.
        const bool from_host = pass_on(_host_side.master_fd(), _adapter, true);
        const bool to_host = pass_on(_adapter, _host_side.master_fd(), false);
        if (!from_host && !to_host) {
            // A host side that nobody holds open reports a hang-up at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        }
    }
}

bool SlcanTap::pass_on(int from, int to, bool from_host) {
    char buffer[4096];
    pollfd readable{from, POLLIN, 0};
    if (::poll(&readable, 1, 0) <= 0 || (readable.revents & POLLIN) == 0) {
        return false;
    }
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    // Recorded before being written on: a waiter may wake before the adapter has the bytes.
    if (from_host) {
        std::scoped_lock lock(_lock);
        _host_bytes.append(buffer, static_cast<std::size_t>(n));
        _wrote.notify_all();
    }
    write_all(to, buffer, static_cast<std::size_t>(n));
    return true;
}

// "O\rT1\rC" gives "O" and "T1"; the tail without a CR is left out as incomplete.
std::vector<std::string> slcan_commands(const std::string& bytes) {
    std::vector<std::string> commands;
    std::string::size_type start = 0;
    for (auto end = bytes.find('\r'); end != std::string::npos; end = bytes.find('\r', start)) {
        commands.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return commands;
}

}  // namespace halvex::testing
