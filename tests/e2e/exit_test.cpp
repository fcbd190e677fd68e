// The end of the program never waits for a shutdown that hangs: the probe,
// built like the real program, closes its window while its access point's
// shutdown hangs for ever, and must end with status 0.
#include <chrono>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct Finished {
    bool exited = false;
    int status = -1;
    std::string output;
};

// Runs the probe with its standard output on a pipe, reading it until the
// probe ends or the deadline passes (then the probe is killed).
Finished run_probe(std::chrono::seconds deadline) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        execl(HALVEX_EXIT_PROBE_PATH, HALVEX_EXIT_PROBE_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    Finished finished;
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (bool open = true; open && std::chrono::steady_clock::now() < until;) {
        pollfd readable{pipe_ends[0], POLLIN, 0};
        if (poll(&readable, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
            open = n > 0;
            if (open) {
                finished.output.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return finished;
        }
        usleep(10000);
    }
    finished.exited = WIFEXITED(status);
    finished.status = finished.exited ? WEXITSTATUS(status) : -1;
    return finished;
}

TEST(ProgramExit, ClosingTheWindowEndsWithStatusZeroWhileAShutdownStillHangs) {
    const Finished probe = run_probe(std::chrono::seconds(60));
    ASSERT_TRUE(probe.exited) << "the program waited for the hanging shutdown\n" << probe.output;
    EXPECT_EQ(probe.status, 0) << probe.output;
    const auto quit = probe.output.find("[INFO] Quit");
    const auto closed = probe.output.find("[INFO] CAN interface closed");
    ASSERT_NE(quit, std::string::npos) << probe.output;
    EXPECT_NE(closed, std::string::npos) << probe.output;
    EXPECT_GT(closed, quit);
}

}  // namespace
