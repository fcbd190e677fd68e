// How the programs end: never waiting for a shutdown that hangs, and the
// demo cleaning up after a termination request.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

struct Running {
    pid_t pid = -1;
    int output = -1;  // the pipe end the program's chosen stream goes to
};

// Starts the program with standard output (or standard error) on a pipe,
// and with data_home as its per-user data directory when one is given.
Running start(const char* program, int stream, const std::string& data_home = {}) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!data_home.empty()) {
            setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        }
        dup2(pipe_ends[1], stream);
        close(pipe_ends[0]);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    return {pid, pipe_ends[0]};
}

// Reads the program's stream until it closes, until done(all read) holds or
// the deadline passes; returns what was read.
template <typename Done>
std::string read_until(int output, Done done, std::chrono::steady_clock::time_point until) {
    std::string read_so_far;
    for (bool open = true; open && !done(read_so_far) && std::chrono::steady_clock::now() < until;) {
        pollfd readable{output, POLLIN, 0};
        if (poll(&readable, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = read(output, buffer, sizeof buffer);
            open = n > 0;
            if (open) {
                read_so_far.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    return read_so_far;
}

// Waits for the program's end until the deadline, then kills it.
Finished wait_for_end(pid_t pid, std::string output, std::chrono::steady_clock::time_point until) {
    Finished finished;
    finished.output = std::move(output);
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

// The probe, built like the real program, closes its window while its access
// point's shutdown hangs for ever.
TEST(ProgramExit, ClosingTheWindowEndsWithStatusZeroWhileAShutdownStillHangs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const Running running = start(HALVEX_EXIT_PROBE_PATH, STDOUT_FILENO);
    ASSERT_GT(running.pid, 0);
    std::string output = read_until(
        running.output, [](const std::string&) { return false; }, until);
    close(running.output);
    const Finished probe = wait_for_end(running.pid, std::move(output), until);
    ASSERT_TRUE(probe.exited) << "the program waited for the hanging shutdown\n" << probe.output;
    EXPECT_EQ(probe.status, 0) << probe.output;
    const auto quit = probe.output.find("[INFO] Quit");
    const auto closed = probe.output.find("[INFO] CAN interface closed");
    ASSERT_NE(quit, std::string::npos) << probe.output;
    EXPECT_NE(closed, std::string::npos) << probe.output;
    EXPECT_GT(closed, quit);
}

#ifdef HALVEX_DEMO_PATH
// The demo is the real window: it keeps the log file too, in its own data
// directory.
TEST(ProgramExit, TheDemoClosesCleanlyOnATerminationRequestAndKeepsItsLogFile) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::filesystem::path data_home =
        std::filesystem::temp_directory_path() / ("halvex-demo-exit-" + std::to_string(getpid()));
    const Running running = start(HALVEX_DEMO_PATH, STDERR_FILENO, data_home.string());
    ASSERT_GT(running.pid, 0);
    const std::string ready = read_until(
        running.output, [](const std::string& text) { return text.find(")\n") != std::string::npos; }, until);
    const auto start_of_path = ready.find("halvex-demo: adapter ");
    ASSERT_NE(start_of_path, std::string::npos) << ready;
    const std::string rest = ready.substr(start_of_path + std::string("halvex-demo: adapter ").size());
    const std::filesystem::path link = rest.substr(0, rest.find(' '));
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(link))) << link;

    kill(running.pid, SIGTERM);
    std::string output = read_until(
        running.output, [](const std::string&) { return false; }, until);
    const Finished demo = wait_for_end(running.pid, std::move(output), until);
    close(running.output);
    ASSERT_TRUE(demo.exited) << demo.output;
    EXPECT_EQ(demo.status, 0) << demo.output;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << "the port link was left behind";
    std::ifstream log_file(data_home / "halvex-demo" / "logs" / "halvex.log");
    const std::string logged{std::istreambuf_iterator<char>(log_file), std::istreambuf_iterator<char>()};
    EXPECT_NE(logged.find("[INFO] Quit\n"), std::string::npos) << logged;
    std::filesystem::remove_all(data_home);
}
#endif

}  // namespace
