/*
 * Offers the master side of a pseudo-terminal as a serial port, with a symbolic link to the slave
 * for the host to open. One thread can sit in read() while others write, wake it or unplug the
 * port. The master descriptor is atomic and becomes -1 once unplugged; it is closed under both the
 * read and the write lock, so neither side can use a descriptor number that has since been reused.
 * A pipe interrupts the reader's wait.
 */
#include "pty_port.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "core/errors.hpp"

namespace halvex::sim {

namespace {

constexpr auto WRITE_BOUND = std::chrono::milliseconds(200);
constexpr auto HANGUP_PAUSE = std::chrono::milliseconds(20);

[[noreturn]] void throw_os_error(const std::string& what) {
    // Saved first, because building the message may itself change errno.
    const int code = errno;
    throw OsError(what + ": " + std::strerror(code), code);
}

void set_non_blocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        throw_os_error("Cannot make the pseudo-terminal non-blocking");
    }
}

// A raw line from the start: no echo, no CR/LF translation, so nothing the
// adapter writes before the host configures the port comes back as a command.
void make_slave_raw(const std::string& slave_path) {
    const int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        throw_os_error("Cannot open " + slave_path);
    }
    termios mode{};
    if (tcgetattr(slave, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
    }
    ::close(slave);
}

}  // namespace

PtyPort::PtyPort() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        throw_os_error("Cannot open a pseudo-terminal");
    }
    // Stored before the steps that can fail, so that unplug() in the handler finds it and closes
    // it.
    _master = master;
    try {
        if (grantpt(master) != 0 || unlockpt(master) != 0) {
            throw_os_error("Cannot unlock the pseudo-terminal");
        }
        std::vector<char> name(256);
        if (ptsname_r(master, name.data(), name.size()) != 0) {
            throw_os_error("Cannot name the pseudo-terminal");
        }
        _slave_path = name.data();
        set_non_blocking(master);
        make_slave_raw(_slave_path);
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) {
            throw_os_error("Cannot create a pipe");
        }
        _wake_read = pipe_ends[0];
        _wake_write = pipe_ends[1];
        // Both ends must not block: the drain loop in read() ends when the pipe is empty, and
        // wake() returns even when it is full.
        set_non_blocking(_wake_read);
        set_non_blocking(_wake_write);
        make_link();
    } catch (...) {
        // The destructor does not run when a constructor throws, so descriptors are released here.
        // unplug() may still write to the pipe, hence the pipe is closed after it.
        unplug();
        for (const int fd : {_wake_read, _wake_write}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        throw;
    }
}

PtyPort::~PtyPort() {
    // Comes first because it writes to the pipe closed next. The reading thread must have finished
    // by then, since it polls that pipe.
    unplug();
    ::close(_wake_read);
    ::close(_wake_write);
    remove_link();
}

void PtyPort::make_link() {
    const std::string pattern = (std::filesystem::temp_directory_path() / "halvex-sim-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (mkdtemp(dir.data()) == nullptr) {
        throw_os_error("Cannot create a directory for the port link");
    }
    _link_dir = dir.data();
    _link_path = _link_dir + "/ttyACM-sim";
    if (symlink(_slave_path.c_str(), _link_path.c_str()) != 0) {
        throw_os_error("Cannot create " + _link_path);
    }
}

void PtyPort::remove_link() noexcept {
    if (_link_dir.empty()) {
        return;
    }
    std::error_code ignored;
    // The link goes first, as remove() deletes a directory only when it is empty. Clearing the
    // name makes a second call do nothing.
    std::filesystem::remove(_link_path, ignored);
    std::filesystem::remove(_link_dir, ignored);
    _link_dir.clear();
}

PtyPort::ReadResult PtyPort::read(std::chrono::milliseconds timeout) {
    const int master = _master.load();
    if (master < 0) {
        return {ReadStatus::UNPLUGGED, {}};
    }
    // The wait holds no lock, so unplug() can proceed meanwhile. An interrupted poll is not an
    // error; the non-blocking read below then settles the result.
    pollfd watched[2] = {{master, POLLIN, 0}, {_wake_read, POLLIN, 0}};
    if (poll(watched, 2, static_cast<int>(timeout.count())) < 0 && errno != EINTR) {
        throw_os_error("Cannot wait for the pseudo-terminal");
    }
    if (watched[1].revents & POLLIN) {
        // Emptying the pipe merges several wakes into one; a leftover byte would end the next wait
        // at once.
        char drained[64];
        while (::read(_wake_read, drained, sizeof drained) > 0) {
        }
    }
    std::scoped_lock lock(_read_lock);
    // The port may have been unplugged during the wait. From here on the lock keeps the descriptor
    // open until the read is done.
    if (_master.load() < 0) {
        return {ReadStatus::UNPLUGGED, {}};
    }
    char buffer[512];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
        return {ReadStatus::DATA, std::string(buffer, static_cast<std::size_t>(got))};
    }
    if (got < 0 && errno == EIO) {
        // Linux reports a slave that nobody holds open as EIO; wait a little
        // instead of spinning on the hang-up.
        std::this_thread::sleep_for(HANGUP_PAUSE);
        return {ReadStatus::HOST_CLOSED, {}};
    }
    return {ReadStatus::IDLE, {}};
}

void PtyPort::wake() {
    const char signal = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(_wake_write, &signal, 1);
}

void PtyPort::write(std::string_view bytes) {
    std::scoped_lock lock(_write_lock);
    // The bound covers the whole call, not each chunk. If 60 of 100 bytes are taken, the other 40
    // share what remains of the 200 ms.
    const auto deadline = std::chrono::steady_clock::now() + WRITE_BOUND;
    while (!bytes.empty()) {
        const int master = _master.load();
        if (master < 0) {
            return;
        }
        const ssize_t put = ::write(master, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) {
            return;  // nobody listens: the bytes are lost, as on a real line
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast rounds down, so less than one full millisecond left counts as expired and the
        // remaining bytes are dropped.
        if (left.count() <= 0) {
            return;
        }
        pollfd watched{master, POLLOUT, 0};
        poll(&watched, 1, static_cast<int>(left.count()));
    }
}

void PtyPort::unplug() {
    std::scoped_lock lock(_read_lock, _write_lock);
    // The exchange hands the descriptor to one caller, so repeated calls close it once.
    const int master = _master.exchange(-1);
    if (master >= 0) {
        ::close(master);
    }
    if (_wake_write >= 0) {
        // Closing a descriptor does not reliably end a poll on it in another thread; the byte in
        // the pipe does, and the reader then reports UNPLUGGED.
        wake();
    }
}

}  // namespace halvex::sim
