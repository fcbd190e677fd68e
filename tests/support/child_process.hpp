// A program run as a separate process for a test, with its standard output on
// a pipe; ended with SIGTERM (and waited for) when the object goes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace halvex::testing {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its standard output, without the line end, or none when
    // the output ends or nothing complete arrives in time.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Sends SIGTERM and waits; returns the exit status (-1 if killed by a signal).
    int terminate();
    // Sends SIGKILL and waits: it ends at once, as a crash would end it.
    void kill();
    // Waits for it to end by itself; returns the exit status, or none in time.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    int end_with(int signal);

    pid_t _pid = -1;
    int _output = -1;
    std::string _pending;
    std::optional<int> _status;
};

// Everything the program writes to standard output, once it has ended by
// itself, and its exit status.
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace halvex::testing
