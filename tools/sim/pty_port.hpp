// The adapter's end of a pseudo-terminal: the program holds the master; the
// host opens the slave as if it were the adapter's serial device. A stable
// path whose name contains "ttyACM" (a symbolic link in a private temporary
// directory) points at the slave so that port filters accept it.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace halvex::sim {

class PtyPort {
public:
    enum class ReadStatus {
        DATA,         // bytes from the host
        IDLE,         // nothing within the wait
        HOST_CLOSED,  // no process has the slave open
        UNPLUGGED,    // the master is closed
    };
    struct ReadResult {
        ReadStatus status = ReadStatus::IDLE;
        std::string bytes;
    };

    // Throws OsError when the system refuses a pseudo-terminal or the link.
    PtyPort();
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    [[nodiscard]] const std::string& slave_path() const noexcept { return _slave_path; }
    [[nodiscard]] const std::string& link_path() const noexcept { return _link_path; }

    // Waits at most timeout; wake() ends a wait early.
    [[nodiscard]] ReadResult read(std::chrono::milliseconds timeout);
    void wake();

    // Bytes to the host. When the host does not drain the line within a short
    // bound the rest is dropped, as an adapter's full buffer would.
    void write(std::string_view bytes);

    // Closes the master: the host's port fails as when a USB adapter is pulled.
    void unplug();
    [[nodiscard]] bool unplugged() const noexcept { return _master.load() < 0; }

private:
    void make_link();
    void remove_link() noexcept;

    std::atomic<int> _master{-1};
    int _wake_read = -1;
    int _wake_write = -1;
    std::string _slave_path;
    std::string _link_dir;
    std::string _link_path;
    std::mutex _read_lock;
    std::mutex _write_lock;
};

}  // namespace halvex::sim
