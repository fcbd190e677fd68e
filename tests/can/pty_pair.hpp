// A pseudo-terminal pair for playing an SLCAN adapter: the bus under test opens
// the slave path as its serial port, the test reads and writes the master.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace halvex::can::testing {

class PtyPair {
public:
    PtyPair();  // throws std::runtime_error if the system has no pseudo-terminals
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    [[nodiscard]] const std::string& slave_path() const { return _slave_path; }
    [[nodiscard]] int master_fd() const { return _master; }

    // Writes all of bytes to the master (the adapter's output).
    void write(const std::string& bytes) const;

    // Reads from the master until done(all read so far) holds or the deadline
    // passes; returns what was read.
    std::string read_until(const std::function<bool(const std::string&)>& done,
                           std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

    // Reads until exactly count bytes (or more) are there.
    std::string read_bytes(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

    // Closes the master: the slave side sees the adapter vanish.
    void close_master();

private:
    int _master = -1;
    std::string _slave_path;
};

}  // namespace halvex::can::testing
