/*
 * Starts a program with fork and execv and hands out its standard output line by line from a pipe.
 * Bytes read past a line end wait in a buffer for the next call. Ending the child and waiting for
 * it share one stored exit status, so the process is reaped once and later calls return the same
 * result. The run-to-end helper reads until no line comes, then waits for the exit within the same
 * deadline.
 */
#include "support/child_process.hpp"

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvex::testing {
namespace {

// An exit with 3 gives 3; death by a signal gives -1.
int status_of(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int pipe_ends[2] = {-1, -1};
    // Close-on-exec drops both pipe ends in the new program; the copy made by dup2 lacks the flag
    // and stays open as its standard output.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return;
    }
    // Built before the fork, so the child need not allocate memory between fork and execv.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    _pid = ::fork();
    if (_pid == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    _output = pipe_ends[0];
}

ChildProcess::~ChildProcess() {
    terminate();
    if (_output >= 0) {
        ::close(_output);
    }
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (_output >= 0) {
        // Buffered lines go out before the time is checked, so they are returned even with a
        // timeout of zero.
        const auto end = _pending.find('\n');
        if (end != std::string::npos) {
            std::string line = _pending.substr(0, end);
            _pending.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{_output, POLLIN, 0};
        // The remaining time is tested first because poll takes a negative timeout as waiting
        // without limit.
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t got = ::read(_output, buffer, sizeof(buffer));
        if (got <= 0) {
            return std::nullopt;
        }
        _pending.append(buffer, static_cast<std::size_t>(got));
    }
    return std::nullopt;
}

int ChildProcess::terminate() { return end_with(SIGTERM); }

void ChildProcess::kill() { end_with(SIGKILL); }

int ChildProcess::end_with(int signal) {
    // A reaped process is not signalled again, since the system may have given its number to
    // another.
    if (_pid > 0 && !_status) {
        ::kill(_pid, signal);
        int raw = 0;
        ::waitpid(_pid, &raw, 0);
        _status = status_of(raw);
    }
    return _status.value_or(-1);
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (_pid > 0 && !_status) {
        int raw = 0;
        // With WNOHANG the call returns 0 while the child still runs, so the loop looks again
        // every 10 ms.
        if (::waitpid(_pid, &raw, WNOHANG) == _pid) {
            _status = status_of(raw);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return _status;
}

RunResult run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeout) {
    ChildProcess child(program, arguments);
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto line = child.read_line(
               std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()))) {
        result.output += *line + "\n";
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed, zero still allows one check for an exit.
    const auto status = child.wait_for_exit(std::max(left, std::chrono::milliseconds(0)));
    result.status = status.value_or(-1);
    return result;
}

}  // namespace halvex::testing
