// The programs stopped from outside (SIGINT, SIGTERM) in the middle of their
// work: each must end the way a failed command or a closed window ends. A tap
// between the program and the simulated adapter shows what reached the
// adapter: the rest of a BAM under way, and the closing `C`.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/slcan_tap.hpp"
#include "simulator.hpp"
#include "support/example_config_file.hpp"
#include "support/wait_until.hpp"

namespace halvex::testing {
namespace {

using namespace std::chrono_literals;

// Frame texts the host writes, as the adapter receives them.
constexpr const char* BAM_ANNOUNCE = "T1CECFFB0820";   // TP.CM BAM to all from 176
constexpr const char* BAM_PACKET = "T1CEBFFB08";       // TP.DT to all from 176
constexpr const char* SETTINGS_REQUEST = "T18EA80B0";  // Request to 128 from 176

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The commands after the host's last "O", where the connection's own traffic
// begins; everything when it never opened.
std::vector<std::string> commands_after_open(const SlcanTap& tap) {
    std::vector<std::string> commands = slcan_commands(upper(tap.host_bytes()));
    for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
        if (*it == "O") {
            return {it.base(), commands.end()};
        }
    }
    return commands;
}

// The sequence numbers of the BAM packets that followed the announcement.
std::vector<int> bam_packets_after_announcement(const std::vector<std::string>& commands) {
    std::vector<int> sequences;
    bool announced = false;
    for (const std::string& command : commands) {
        announced = announced || starts_with(command, BAM_ANNOUNCE);
        if (announced && starts_with(command, BAM_PACKET) && command.size() >= 12) {
            sequences.push_back(std::stoi(command.substr(10, 2), nullptr, 16));
        }
    }
    return sequences;
}

// QSerialPort's lock files for the port, wherever this system keeps them.
std::vector<std::filesystem::path> lock_file_candidates(const std::string& port) {
    std::string name = port.substr(std::string("/dev/").size());
    std::replace(name.begin(), name.end(), '/', '_');
    name = "LCK.." + name;
    return {std::filesystem::path("/var/lock") / name, std::filesystem::path("/run/lock") / name,
            std::filesystem::temp_directory_path() / name};
}

bool any_exists(const std::vector<std::filesystem::path>& paths) {
    return std::any_of(paths.begin(), paths.end(), [](const auto& path) { return std::filesystem::exists(path); });
}

struct Ended {
    std::optional<int> exit_status;  // none when a signal ended it
    int signal = 0;
    std::string output;
};

// A program with standard output and standard error on one pipe, started
// with a fresh data directory so that its log file lands in scratch.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
            bool interrupt_ignored = false) {
        std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + scratch.string(),
                                                "HOME=" + scratch.string()};
        // The sanitizers' settings (their suppressions above all) reach the
        // program as they reach the test.
        for (const char* name : {"PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                environment.push_back(std::string(name) + "=" + value);
            }
        }
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment);
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        spawn(argv, envp, ends, interrupt_ignored);
        close(ends[1]);
        _output = ends[0];
    }
    ~Program() {
        if (_pid > 0 && !_ended) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        if (_output >= 0) {
            close(_output);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] bool started() const { return _pid > 0; }
    void send(int signal_number) const { kill(_pid, signal_number); }

    // Reads until the output holds text or the bound passes.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds bound = 60s) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (_read_so_far.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
            if (!read_some()) {
                return false;
            }
        }
        return _read_so_far.find(text) != std::string::npos;
    }

    // Reads to the end of the output and waits for the end; kills it after the bound.
    Ended wait_for_end(std::chrono::milliseconds bound = 60s) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < until && read_some()) {
        }
        int status = 0;
        while (waitpid(_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(_pid, SIGKILL);
                waitpid(_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        _ended = true;
        Ended ended;
        ended.output = _read_so_far;
        if (WIFEXITED(status)) {
            ended.exit_status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            ended.signal = WTERMSIG(status);
        }
        return ended;
    }

private:
    // posix_spawn rather than fork: this process runs the simulator's
    // threads. A disposition of SIG_IGN passes on to the program, so the
    // parent ignores SIGINT for the moment of the start when asked to.
    void spawn(std::vector<char*>& argv, std::vector<char*>& envp, const int ends[2], bool interrupt_ignored) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        if (!interrupt_ignored) {
            sigaddset(&defaults, SIGINT);
        }
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before {};
        if (interrupt_ignored) {
            sigaction(SIGINT, &ignore, &before);
        }
        if (posix_spawn(&_pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
            _pid = -1;
        }
        if (interrupt_ignored) {
            sigaction(SIGINT, &before, nullptr);
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    static std::vector<char*> pointers(const std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (const std::string& text : texts) {
            result.push_back(const_cast<char*>(text.c_str()));
        }
        result.push_back(nullptr);
        return result;
    }

    // False once the output has closed.
    bool read_some() {
        pollfd readable{_output, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) {
            return true;
        }
        char buffer[4096];
        const ssize_t n = read(_output, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        _read_so_far.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t _pid = -1;
    int _output = -1;
    bool _ended = false;
    std::string _read_so_far;
};

std::string describe(const Ended& ended) {
    return (ended.exit_status ? "exit status " + std::to_string(*ended.exit_status)
                              : "ended by signal " + std::to_string(ended.signal)) +
           "\n" + ended.output;
}

class StopRequestTest : public ::testing::Test {
protected:
    void start_rig(sim::Options options = {}) {
        simulator = std::make_unique<sim::Simulator>(options);
        tap = std::make_unique<SlcanTap>(simulator->start().slave);
    }
    void TearDown() override { stop_rig(); }
    void stop_rig() {
        tap.reset();
        if (simulator) {
            simulator->stop();
        }
        std::filesystem::remove_all(scratch);
    }
    [[nodiscard]] std::string file(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(scratch);
        const auto path = scratch / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    [[nodiscard]] bool host_wrote(const std::string& frame_prefix) const {
        return tap->wait_for_host(
            [&](const std::string& bytes) { return upper(bytes).find(frame_prefix) != std::string::npos; });
    }
    // The connection's last command was the channel's close. The program has
    // ended, but the tap may still be passing its last bytes on.
    void expect_closed_by_the_host() const {
        (void)tap->wait_for_host([](const std::string& bytes) {
            const std::vector<std::string> commands = slcan_commands(upper(bytes));
            return !commands.empty() && commands.back() == "C";
        });
        const std::vector<std::string> commands = commands_after_open(*tap);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back(), "C") << "the adapter's channel was left open";
    }

    std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("halvex-stop-test-" + std::to_string(std::random_device{}()));
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<SlcanTap> tap;
};

#ifdef HALVEXCTL_PATH

std::string changed_fuse_file() {
    std::string text = EXAMPLE_CONFIG_FILE;
    const std::string from = "control_fuse_setting: AMPS_20_4";
    return text.replace(text.find(from), from.size(), "control_fuse_setting: AMPS_30_1");
}

struct CtlCase {
    const char* what;
    bool writes;  // write, else read -o
    sim::Fault fault;
    std::vector<int> signals;  // sent when the exchange's first frame reaches the adapter
    bool interrupt_ignored;
    int exit_status;
    const char* line;  // the interruption's line, a regular expression
};

TEST_F(StopRequestTest, HalvexctlStoppedMidExchangeClosesTheAdapterAndSaysWhatWasWritten) {
    const CtlCase cases[] = {
        {"SIGTERM during a write",
         true,
         sim::Fault::NONE,
         {SIGTERM},
         false,
         143,
         "Interrupted by SIGTERM: (the configuration was sent to the controller, but whether it took is not known|"
         "the controller accepted the configuration, but it was not verified)"},
        {"SIGINT during a write",
         true,
         sim::Fault::NONE,
         {SIGINT},
         false,
         130,
         "Interrupted by SIGINT: (the configuration was sent|the controller accepted)"},
        {"SIGINT ignored from the start, then SIGTERM",
         true,
         sim::Fault::NONE,
         {SIGINT, SIGTERM},
         true,
         143,
         "Interrupted by SIGTERM: (the configuration was sent|the controller accepted)"},
        {"SIGINT while a read waits",
         false,
         sim::Fault::SILENT,
         {SIGINT},
         false,
         130,
         "Interrupted by SIGINT: .*read\\.yaml was not written"},
    };
    for (const CtlCase& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Options options;
        options.fault = c.fault;
        start_rig(options);
        // The folder of read's -o file is there, or read is refused before it starts.
        std::filesystem::create_directories(scratch);
        const std::string output = (scratch / "read.yaml").string();
        const std::vector<std::string> arguments =
            c.writes ? std::vector<std::string>{HALVEXCTL_PATH, "write", file("fuse.yaml", changed_fuse_file()),
                                                "--port", tap->host_path()}
                     : std::vector<std::string>{HALVEXCTL_PATH, "read", "-o", output, "--port", tap->host_path()};
        Program ctl(arguments, scratch, c.interrupt_ignored);
        ASSERT_TRUE(ctl.started());
        ASSERT_TRUE(host_wrote(c.writes ? BAM_ANNOUNCE : SETTINGS_REQUEST)) << tap->host_bytes();
        const auto locks = lock_file_candidates(tap->host_path());
        const bool locked = any_exists(locks);
        for (const int signal_number : c.signals) {
            ctl.send(signal_number);
        }
        const Ended ended = ctl.wait_for_end();

        ASSERT_EQ(ended.exit_status, c.exit_status) << describe(ended);
        const std::regex line(std::string(R"(\[ERROR\] )") + c.line + "[^\n]*\n");
        EXPECT_TRUE(std::regex_search(ended.output, line)) << ended.output;
        EXPECT_EQ(ended.output.find("No response"), std::string::npos) << ended.output;
        expect_closed_by_the_host();
        if (locked) {
            EXPECT_FALSE(any_exists(locks)) << "the port's lock file was left behind";
        }
        if (c.writes) {
            EXPECT_EQ(bam_packets_after_announcement(commands_after_open(*tap)), (std::vector<int>{1, 2, 3, 4, 5}));
            EXPECT_TRUE(wait_until([this] {
                return simulator->stored_record().control_fuse_setting == protocol::ControlFuseSetting::AMPS_30_1;
            })) << "the controller did not get the whole BAM";
        } else {
            EXPECT_FALSE(std::filesystem::exists(output));
        }
        stop_rig();
    }
}

#endif

#ifdef HALVEX_SIGNAL_PROBE_PATH

// The probe is the real program (run_program) that connects at once.
TEST_F(StopRequestTest, TheWindowAtSigtermQuitsLikeAClosedWindowAndEndsWithStatusZero) {
    start_rig();
    // Under a name that the port picker accepts.
    std::filesystem::create_directories(scratch);
    const auto port = scratch / "ttyACM0";
    std::filesystem::create_symlink(tap->host_path(), port);
    Program window({HALVEX_SIGNAL_PROBE_PATH, port.string()}, scratch);
    ASSERT_TRUE(window.started());
    ASSERT_TRUE(window.wait_for_output("[INFO] Configuration read successfully")) << describe(window.wait_for_end());
    window.send(SIGTERM);
    const Ended ended = window.wait_for_end();

    ASSERT_EQ(ended.exit_status, 0) << describe(ended);
    const auto quit = ended.output.find("[INFO] Quit\n");
    const auto closed = ended.output.find("[INFO] CAN interface closed\n");
    ASSERT_NE(quit, std::string::npos) << ended.output;
    ASSERT_NE(closed, std::string::npos) << ended.output;
    EXPECT_LT(quit, closed);
    EXPECT_EQ(ended.output.find("[INFO] Quit\n", quit + 1), std::string::npos) << "quit twice";
    expect_closed_by_the_host();
}

#endif

}  // namespace
}  // namespace halvex::testing
