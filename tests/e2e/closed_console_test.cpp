// The program started without a console: standard output and standard error
// closed, as a desktop launcher or `>&-` leaves them. On a display server of
// its own it must log the failed START into its pane and keep answering the
// display, instead of writing log lines into the display connection.
#include <chrono>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// Reads fd until it closes or the deadline passes.
std::string read_all(int fd, Clock::time_point until, const std::string& stop_at = {}) {
    std::string text;
    while (Clock::now() < until && (stop_at.empty() || text.find(stop_at) == std::string::npos)) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// In a child before exec: the pipe's write end becomes descriptor 3, the
// read end goes (either may already have number 3).
void write_end_to_fd3(const int ends[2]) {
    close(ends[0]);
    if (ends[1] != 3) {
        dup2(ends[1], 3);
        close(ends[1]);
    }
}

bool on_path(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A virtual X screen on a free display number, ended with the fixture.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            write_end_to_fd3(ends);
            const int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1366x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        const std::string number = read_all(ends[0], Clock::now() + std::chrono::seconds(30), "\n");
        close(ends[0]);
        if (!number.empty()) {
            _name = ":" + number.substr(0, number.find('\n'));
        }
    }
    ~PrivateDisplay() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    [[nodiscard]] const std::string& name() const { return _name; }

private:
    pid_t _pid = -1;
    std::string _name;
};

struct Finished {
    bool exited = false;
    int status = -1;
};

Finished wait_for_end(pid_t pid, Clock::time_point until) {
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return {};
        }
        usleep(10000);
    }
    return {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(ClosedConsole, StartOnNoPortIsLoggedInThePaneAndTheWindowKeepsAnswering) {
    if (!on_path("Xvfb")) {
        GTEST_SKIP() << "no Xvfb: the fault needs a display connection";
    }
    const PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const auto until = Clock::now() + std::chrono::seconds(90);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        write_end_to_fd3(ends);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", display.name().c_str(), 1);
        execl(HALVEX_CLOSED_CONSOLE_PROBE_PATH, HALVEX_CLOSED_CONSOLE_PROBE_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    const std::string report = read_all(ends[0], until);
    close(ends[0]);
    const Finished probe = wait_for_end(pid, until);

    EXPECT_NE(report.find("pane ["), std::string::npos) << report;
    EXPECT_NE(report.find("] Cannot open CAN interface: "), std::string::npos) << report;
    EXPECT_NE(report.find("exposed 1"), std::string::npos) << report;
    EXPECT_TRUE(probe.exited) << report;
    EXPECT_EQ(probe.status, 0) << report;
}

}  // namespace
