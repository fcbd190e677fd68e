// Measures halvex from outside beside a bare Qt Widgets window of the same
// size and widgets, in interleaved rounds: time from launch until the window
// is viewable on the X screen, resident memory after a second of idling, and
// the exit status after the window manager's close request. A ratio to the
// bare window holds on a loaded machine where an absolute time does not.
//   halvex_startup_probe <halvex> <bare window> [rounds]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/version.hpp"

namespace {

const std::string HALVEX_TITLE = std::string("Halvex v") + halvex::VERSION;
const std::string BARE_TITLE = "Bare Qt window";
constexpr auto WINDOW_DEADLINE = std::chrono::seconds(20);
constexpr auto SETTLE_TIME = std::chrono::seconds(1);
constexpr int MINIMUM_ROUNDS = 9;
// The goals: halvex's start at most this many times the bare window's, its
// memory at most this much above the bare window's.
constexpr double START_RATIO_GOAL = 1.3;
constexpr double EXTRA_MEMORY_GOAL_MIB = 6.0;

// The window with the given title below window, or None.
Window find_window(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        const bool match = name == title;
        XFree(name);
        if (match) {
            return window;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return None;
    }
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        found = find_window(display, children[i], title);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// IsViewable means that the window and all its ancestors are mapped; a mapped window inside an
// unmapped frame doesn't count yet.
bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

pid_t launch(const char* program) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        execl(program, program, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and the flushing of stdio
        // buffers, which the child holds as copies of the parent's; exit would print pending
        // output twice.
        _exit(127);
    }
    return pid;
}

// Takes the figure from the VmRSS line, in KiB: for "VmRSS:   46080 kB" strtol starts after the
// six characters of the label, skips the blanks and stops at the unit, giving 46080, or 45.0 MiB
// in main. Returns -1 when the file can't be read or has no such line.
long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

void request_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Xlib buffers requests, and the caller next waits on the process without another X call, so
    // the request has to be pushed out here.
    XFlush(display);
}

// Exit status after the close request, or -1 when it had to be killed.
int wait_for_exit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Death by a signal also gives -1, so main counts a crash on closing as a failure.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    // Reaps the killed child, so that no zombie stays behind during the later runs.
    waitpid(pid, &status, 0);
    return -1;
}

struct Run {
    double visible_ms;
    long rss_kib;
    int exit_status;
};

struct Program {
    const char* path;
    const std::string& title;
    std::vector<double> times;
    std::vector<double> memory;
    int failures = 0;
};

std::optional<Run> measure(Display* display, const Program& program) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = launch(program.path);
    Window window = None;
    while (std::chrono::steady_clock::now() - start < WINDOW_DEADLINE) {
        window = find_window(display, DefaultRootWindow(display), program.title);
        if (window != None && viewable(display, window)) {
            break;
        }
        window = None;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double visible_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (window == None) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    std::this_thread::sleep_for(SETTLE_TIME);
    const long rss = resident_kib(pid);
    request_close(display, window);
    return Run{visible_ms, rss, wait_for_exit(pid)};
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void run_once(Display* display, Program& program, int round) {
    const std::optional<Run> run = measure(display, program);
    if (!run) {
        std::printf("round %2d %-14s: no window within %lld s\n", round, program.title.c_str(),
                    static_cast<long long>(WINDOW_DEADLINE.count()));
        ++program.failures;
        return;
    }
    std::printf("round %2d %-14s: visible after %7.1f ms, resident %6.1f MiB, exit status %d\n", round,
                program.title.c_str(), run->visible_ms, run->rss_kib / 1024.0, run->exit_status);
    std::fflush(stdout);
    program.times.push_back(run->visible_ms);
    program.memory.push_back(run->rss_kib / 1024.0);
    program.failures += run->exit_status == 0 ? 0 : 1;
}

void print_medians(const Program& program) {
    std::printf("%-14s: start median %6.1f ms (min %.1f, max %.1f), resident median %5.1f MiB over %zu runs\n",
                program.title.c_str(), median(program.times),
                program.times.empty() ? 0.0 : *std::min_element(program.times.begin(), program.times.end()),
                program.times.empty() ? 0.0 : *std::max_element(program.times.begin(), program.times.end()),
                median(program.memory), program.times.size());
}

// Prints both medians, the ratio and the goals; true when both are met.
bool report(const Program& halvex, const Program& bare) {
    print_medians(halvex);
    print_medians(bare);
    const double ratio = median(halvex.times) / median(bare.times);
    const double extra = median(halvex.memory) - median(bare.memory);
    const bool start_met = ratio <= START_RATIO_GOAL;
    const bool memory_met = extra <= EXTRA_MEMORY_GOAL_MIB;
    std::printf("start: %.2fx the bare window's (goal at most %.1fx): %s\n", ratio, START_RATIO_GOAL,
                start_met ? "met" : "not met");
    std::printf("memory: %+.1f MiB beside the bare window's (goal at most +%.0f MiB): %s\n", extra,
                EXTRA_MEMORY_GOAL_MIB, memory_met ? "met" : "not met");
    return start_met && memory_met;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <halvex> <bare window> [rounds, at least %d]\n", argv[0], MINIMUM_ROUNDS);
        return 2;
    }
    const int rounds = std::max(MINIMUM_ROUNDS, argc > 3 ? std::atoi(argv[3]) : 12);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    Program halvex{argv[1], HALVEX_TITLE, {}, {}};
    Program bare{argv[2], BARE_TITLE, {}, {}};
    for (int round = 1; round <= rounds; ++round) {
        // Each goes first in every other round, so that neither always meets
        // a page cache or a machine load the other left.
        Program& first = round % 2 == 1 ? halvex : bare;
        Program& second = round % 2 == 1 ? bare : halvex;
        run_once(display, first, round);
        run_once(display, second, round);
    }
    XCloseDisplay(display);
    if (halvex.times.empty() || bare.times.empty()) {
        return 1;
    }
    const bool met = report(halvex, bare);
    return halvex.failures == 0 && bare.failures == 0 && met ? 0 : 1;
}
