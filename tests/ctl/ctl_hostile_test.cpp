// halvexctl against what a hostile user or a careless script hands it: files
// of aliases, a FIFO where a file should be or on standard input with a
// writer that never closes it, a trace that would replace the command's own
// file or cannot be written, and broken CAN settings files. Each ends with
// its status and message within a bound, and nothing reaches the adapter.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ctl/ctl_runner.hpp"
#include "simulator.hpp"
#include "support/example_config_file.hpp"
#include "support/wait_until.hpp"

extern char** environ;

namespace halvex::ctl::test {
namespace {

using namespace std::chrono_literals;

const std::string& GOOD_FILE = halvex::testing::EXAMPLE_CONFIG_FILE;
// Far above what any of these takes when it works (a few milliseconds), far
// below what they took before (137 s for the aliases, for ever for a FIFO).
constexpr auto DECIDED_WITHIN = 10s;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Thirty levels of two aliases: a thousand bytes that stand for 2^30 nodes.
std::string alias_levels() {
    std::string text = GOOD_FILE + "l0: &l0 [x, x]\n";
    for (int i = 1; i < 30; ++i) {
        const std::string before = std::to_string(i - 1);
        text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" + before + ", *l" + before + "]\n";
    }
    return text;
}

class CtlHostile : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir);
        simulator = std::make_unique<sim::Simulator>();
        port = simulator->start().slave;
    }
    void TearDown() override {
        simulator->stop();
        std::filesystem::remove_all(dir);
    }
    [[nodiscard]] std::string file(const std::string& name, const std::string& text) const {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // The run and how long it took.
    CtlRun timed(const std::vector<std::string>& arguments, const std::string& stdin_path = "/dev/null") {
        const auto begun = std::chrono::steady_clock::now();
        CtlRun run = run_halvexctl(arguments, stdin_path);
        took = std::chrono::steady_clock::now() - begun;
        return run;
    }
    void expect_nothing_reached_the_adapter() const {
        EXPECT_TRUE(simulator->frames_from_host().empty());
        EXPECT_FALSE(simulator->host_channel_open());
    }

    std::unique_ptr<sim::Simulator> simulator;
    std::string port;
    std::chrono::steady_clock::duration took{};
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("halvexctl_hostile_" + std::to_string(getpid()));
};

TEST_F(CtlHostile, FilesOfAliasesAreRefusedAtOnceAsFilesAndOnStandardInput) {
    const std::pair<const char*, std::string> files[] = {
        {"self_block", "a: &b\n  x: *b\n"},
        {"self_flow", "a: &b [*b]"},
        {"self_in_valid_file", GOOD_FILE + "a: &b\n  x: *b\n"},
        {"thirty_levels", alias_levels()},
    };
    for (const auto& [name, text] : files) {
        const std::string path = file(std::string(name) + ".yaml", text);
        const CtlRun given = timed({"write", "--port", port, path});
        EXPECT_EQ(given.exit_status, 2) << name << ": " << given.err;
        EXPECT_TRUE(contains(given.err, "halvexctl: " + path + ":")) << given.err;
        EXPECT_TRUE(contains(given.err, "write the value itself, this file takes no anchors or aliases")) << given.err;
        EXPECT_LT(took, DECIDED_WITHIN) << name;
        const CtlRun piped = timed({"verify", "--port", port, "-"}, path);
        EXPECT_EQ(piped.exit_status, 2) << name << ": " << piped.err;
        EXPECT_TRUE(contains(piped.err, "halvexctl: <stdin>:")) << piped.err;
        EXPECT_LT(took, DECIDED_WITHIN) << name;
    }
    expect_nothing_reached_the_adapter();
}

// A FIFO where the file was (swapped in after any look at the path) is
// refused without waiting for a writer.
TEST_F(CtlHostile, AFifoInTheFilesPlaceIsRefusedAtOnce) {
    const auto fifo = dir / "fan.yaml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CtlRun run = timed({"write", "--port", port, fifo.string()});
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "halvexctl: " + fifo.string() + ": is not a regular file")) << run.err;
    EXPECT_LT(took, DECIDED_WITHIN);
    expect_nothing_reached_the_adapter();
}

// Whether the process handles the signal yet (its handlers are installed).
bool catches(pid_t pid, int signal_number) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signal_number - 1)) & 1U) != 0;
        }
    }
    return false;
}

struct Ended {
    int exit_status = -1;
    std::string err;
};

// halvexctl reading a FIFO on standard input whose writer (this test) keeps
// it open and writes nothing, stopped by signal_number.
Ended stopped_while_reading_a_fifo(const std::filesystem::path& dir, const std::string& port, int signal_number) {
    const auto fifo = dir / ("input-" + std::to_string(signal_number));
    const auto err_path = dir / ("err-" + std::to_string(signal_number));
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Read and write: opens without waiting, and keeps a writer there.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, fifo.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<std::string> arguments{HALVEXCTL_PATH, "write", "--port", port, "-"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    Ended ended;
    if (posix_spawn(&pid, HALVEXCTL_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        EXPECT_TRUE(halvex::testing::wait_until([&] { return catches(pid, signal_number); }));
        ::kill(pid, signal_number);
        int status = 0;
        const bool ended_in_time = halvex::testing::wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                                               std::chrono::milliseconds(DECIDED_WITHIN));
        if (!ended_in_time) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ended.exit_status = ended_in_time && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(writer);
    ended.err = slurp(err_path);
    return ended;
}

TEST_F(CtlHostile, AStopRequestEndsAReadOfStandardInputThatNeverEnds) {
    for (const auto& [signal_number, name, status] :
         {std::tuple{SIGTERM, "SIGTERM", 143}, std::tuple{SIGINT, "SIGINT", 130}}) {
        const Ended ended = stopped_while_reading_a_fifo(dir, port, signal_number);
        EXPECT_EQ(ended.exit_status, status) << name << ": " << ended.err;
        EXPECT_TRUE(contains(ended.err, std::string("Interrupted by ") + name + ": no settings were read"))
            << ended.err;
    }
    expect_nothing_reached_the_adapter();
}

TEST_F(CtlHostile, ATraceThatWouldReplaceTheCommandsOwnFileIsRefused) {
    const std::string fan = file("v.yaml", GOOD_FILE);
    const auto other_name = dir / "other-name.yaml";
    std::filesystem::create_hard_link(fan, other_name);
    const std::vector<std::vector<std::string>> commands{
        {"write", "--port", port, "--trace", fan, fan},
        {"verify", "--port", port, "--trace", other_name.string(), fan},
        {"read", "--port", port, "-o", fan, "--trace", (dir / "." / "v.yaml").string()},
    };
    for (const auto& command : commands) {
        const CtlRun run = timed(command);
        EXPECT_EQ(run.exit_status, 2) << command[0] << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "is the command's own file")) << run.err;
    }
    // Standard input's file, given through the shell's <.
    const CtlRun piped = timed({"write", "--port", port, "--trace", fan, "-"}, fan);
    EXPECT_EQ(piped.exit_status, 2) << piped.err;
    EXPECT_TRUE(contains(piped.err, "is the file of standard input")) << piped.err;
    EXPECT_EQ(slurp(fan), GOOD_FILE);
    expect_nothing_reached_the_adapter();
}

// The command is done, but the trace it was asked for is lost: said once,
// and the status tells it.
TEST_F(CtlHostile, ATraceThatCannotBeWrittenIsSaidOnceAndEndsWithStatus10) {
    const CtlRun run = timed({"read", "--port", port, "--trace", "/dev/full"});
    EXPECT_EQ(run.exit_status, 10) << run.err;
    EXPECT_EQ(count_of(run.err, "The trace file '/dev/full' cannot be written: No space left on device"), 1u)
        << run.err;
    EXPECT_TRUE(contains(run.out, "format: halvex-config 1")) << run.out;
}

class CtlSettingsFileHostile : public CtlHostile {
protected:
    void SetUp() override {
        CtlHostile::SetUp();
        std::filesystem::create_directories(dir / "config" / "halvex");
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        _kept = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    void TearDown() override {
        _kept ? setenv("XDG_CONFIG_HOME", _kept->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
        CtlHostile::TearDown();
    }
    std::string settings(const std::string& text) const {
        const auto path = dir / "config" / "halvex" / "can_config.yaml";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

private:
    std::optional<std::string> _kept;
};

// A broken file stops only the commands that use it, and names itself and
// the line; with --port or --interface it is not even read.
TEST_F(CtlSettingsFileHostile, ABrokenFileStopsOnlyTheCommandsThatUseIt) {
    struct Broken {
        const char* name;
        std::string text;
        std::string place;
        const char* problem;
    };
    const Broken cases[] = {
        {"entry_not_a_mapping", "Linux: [slcan]\n", ":1:8: ", "CAN settings entry \"Linux\" is not a mapping."},
        {"repeated_entry", "Linux:\n  interface: slcan\n  channel: a\nLinux: {interface: slcan, channel: b}\n",
         ":4:1: ", "key \"Linux\" is repeated."},
        {"unknown_kind", "Linux:\n  interface: cheese\n  channel: a\n", ":2:14: ", "unknown adapter kind 'cheese'"},
        {"alias", "x: &x {interface: slcan, channel: a}\nLinux: *x\n", ":1:4: ", "takes no anchors or aliases"},
    };
    for (const Broken& c : cases) {
        const std::string path = settings(c.text);
        const CtlRun used = timed({"read"});
        EXPECT_EQ(used.exit_status, 2) << c.name << ": " << used.err;
        EXPECT_TRUE(contains(used.err, "halvexctl: " + path + c.place)) << c.name << ": " << used.err;
        EXPECT_TRUE(contains(used.err, c.problem)) << c.name << ": " << used.err;
        EXPECT_LT(took, DECIDED_WITHIN);
        const CtlRun with_port = timed({"scan", "--seconds", "0.1", "--port", port});
        EXPECT_NE(with_port.exit_status, 2) << c.name << ": " << with_port.err;
        EXPECT_FALSE(contains(with_port.err, "CAN settings")) << c.name << ": " << with_port.err;
    }
}

// A settings file that cannot be read is named once, not once for the
// command and again for the access point.
TEST_F(CtlSettingsFileHostile, AnUnreadableFileIsNamedOnce) {
    const auto fifo = dir / "config" / "halvex" / "can_config.yaml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CtlRun run = timed({"read", "--timeout", "0.2"});
    EXPECT_EQ(count_of(run.err, "CAN settings file '" + fifo.string() + "' ignored: it is not a regular file."), 1u)
        << run.err;
    EXPECT_LT(took, DECIDED_WITHIN);
}

}  // namespace
}  // namespace halvex::ctl::test
