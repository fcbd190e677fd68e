/*
 * Starts halvexctl with posix_spawn, waits for it within a bound and returns its exit status and
 * output. Each output stream goes to a temporary file, to a pipe without a reader or to /dev/full,
 * as the caller chose. The redirections are queued as file actions before the spawn and take
 * effect in the child in that order. The files are read only after the child has ended, then
 * removed.
 */
#include "ctl/ctl_runner.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to the child, so a variable that a
// test sets with setenv reaches halvexctl.
extern char** environ;

namespace halvex::ctl::test {

namespace {

constexpr auto RUN_BOUND = std::chrono::seconds(60);

// A file that was never created gives an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int wait_bounded(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + RUN_BOUND;
    int status = 0;
    // WNOHANG returns 0 while the child runs, so the loop polls every 10 ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Waits without a bound, as SIGKILL cannot be ignored; this collects the child so that
            // no zombie is left.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal has no exit status and gives -1, as a killed one does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Puts the target on descriptor fd in the child; returns the pipe end the
// parent closes after the spawn, or -1.
int add_stream(posix_spawn_file_actions_t& actions, int fd, StreamTarget target, const std::string& path) {
    switch (target) {
        case StreamTarget::COLLECTED:
            posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return -1;
        case StreamTarget::FULL_DISK:
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/full", O_WRONLY, 0);
            return -1;
        case StreamTarget::CLOSED_PIPE:
            break;
    }
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) {
        return -1;
    }
    close(ends[0]);  // the reader is gone before the first write
    // The write end must stay open in the parent until the spawn, since the child duplicates it
    // from there.
    posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
    return ends[1];
}

}  // namespace

CtlRun run_halvexctl(const std::vector<std::string>& arguments, const std::string& stdin_path, CtlStreams streams) {
    // With the process number, this keeps the file names of successive runs apart.
    static int serial = 0;
    const auto stem = std::filesystem::temp_directory_path() /
                      ("halvexctl_run_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    const std::string out_path = stem.string() + ".out";
    const std::string err_path = stem.string() + ".err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdin_path.c_str(), O_RDONLY, 0);
    const int out_pipe = add_stream(actions, STDOUT_FILENO, streams.out, out_path);
    const int err_pipe = add_stream(actions, STDERR_FILENO, streams.err, err_path);
    // The simulator's pseudo-terminal master must stay this process's alone,
    // or pulling the adapter would leave it open in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<char*> argv{const_cast<char*>(HALVEXCTL_PATH)};
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Returns an error number, 0 for success; on failure the status stays -1.
    const int spawned = posix_spawn(&pid, HALVEXCTL_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (const int end : {out_pipe, err_pipe}) {
        if (end >= 0) {
            close(end);
        }
    }
    CtlRun run;
    if (spawned == 0) {
        run.exit_status = wait_bounded(pid);
    }
    if (streams.out == StreamTarget::COLLECTED) {
        run.out = slurp(out_path);
    }
    if (streams.err == StreamTarget::COLLECTED) {
        run.err = slurp(err_path);
    }
    // Does nothing if the stream went elsewhere and no file was made.
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return run;
}

}  // namespace halvex::ctl::test
