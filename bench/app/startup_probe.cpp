// Measures the program from outside: time from launch until its window is
// viewable on the X screen, resident memory once shown, and the exit status
// after the window manager's close request.
//   halvex_startup_probe <program> [runs]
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

// find_window compares the whole title, so a window whose title only contains this text doesn't
// match.
const std::string WINDOW_TITLE = std::string("Halvex v") + halvex::VERSION;
constexpr auto WINDOW_DEADLINE = std::chrono::seconds(20);
constexpr auto SETTLE_TIME = std::chrono::milliseconds(700);
constexpr double RESIDENT_GOAL_MIB = 45.0;

// The window with our title below window, or None.
Window find_window(Display* display, Window window) {
    // Depth first: the window itself is tested before its children, so the search also reaches a
    // program window that a window manager has put inside a frame of its own. Xlib allocates the
    // name and the child list, and both go back through XFree.
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        const bool match = name == WINDOW_TITLE;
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
        found = find_window(display, children[i]);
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

std::optional<Run> measure(Display* display, const char* program) {
    // Taken before the fork, so the figure includes creating the process and loading the program.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = launch(program);
    Window window = None;
    while (std::chrono::steady_clock::now() - start < WINDOW_DEADLINE) {
        window = find_window(display, DefaultRootWindow(display));
        if (window != None && viewable(display, window)) {
            break;
        }
        // Forgets a window that exists but isn't viewable yet; otherwise one still hidden at the
        // deadline would pass the None test below as a success.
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
    // Comes after visible_ms is taken, so the pause adds nothing to the start-up time. Memory is
    // read before the close request, while the process still runs.
    std::this_thread::sleep_for(SETTLE_TIME);
    const long rss = resident_kib(pid);
    request_close(display, window);
    return Run{visible_ms, rss, wait_for_exit(pid)};
}

// Sorts its own copy, leaving the caller's order alone. An even count averages the middle two:
// 310, 290, 320, 300 gives (300 + 310) / 2 = 305. The values must not be empty, which main checks
// first.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    std::vector<double> times;
    std::vector<double> memory;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Run> run = measure(display, argv[1]);
        if (!run) {
            ++failures;
            continue;
        }
        std::printf("run %2d: visible after %7.1f ms, resident %6.1f MiB, exit status %d\n", i + 1, run->visible_ms,
                    run->rss_kib / 1024.0, run->exit_status);
        times.push_back(run->visible_ms);
        memory.push_back(run->rss_kib / 1024.0);
        // A run that ends badly still adds its time and memory to the medians; only a run without
        // a window is left out of them.
        failures += run->exit_status == 0 ? 0 : 1;
    }
    XCloseDisplay(display);
    if (!times.empty()) {
        std::printf("window visible: median %.1f ms, min %.1f ms, max %.1f ms over %zu runs\n", median(times),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                    times.size());
        const double resident = median(memory);
        std::printf("resident memory once shown: median %.1f MiB (goal %.0f MiB or less: %s)\n", resident,
                    RESIDENT_GOAL_MIB, resident <= RESIDENT_GOAL_MIB ? "met" : "not met");
    }
    // The memory goal is only reported; missing it doesn't change the exit status.
    return failures == 0 ? 0 : 1;
}
