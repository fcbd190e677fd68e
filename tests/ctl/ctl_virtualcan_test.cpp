// halvexctl through Qt's virtual CAN bus: read and write against halvex-sim
// in a process of its own on the same bus (a loopback port for each test, so
// that tests running side by side never hear each other), and the errors of an
// unknown kind and a channel the bus does not have.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ctl/ctl_runner.hpp"
#include "support/child_process.hpp"
#include "support/virtualcan_channel.hpp"

namespace halvex::ctl::test {
namespace {

using halvex::testing::ChildProcess;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class CtlOnVirtualCan : public ::testing::Test {
protected:
    // The simulator hosts the bus; halvexctl joins it for each command.
    void SetUp() override {
        simulator = std::make_unique<ChildProcess>(
            HALVEX_SIM_PATH, std::vector<std::string>{"--interface", "virtualcan", "--channel", channel});
        ASSERT_EQ(simulator->read_line(), channel);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    CtlRun ctl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"--interface", "virtualcan", "--channel", channel});
        return run_halvexctl(arguments);
    }
    std::string file(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(dir);
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    const std::string channel = halvex::testing::virtualcan_channel_on(halvex::testing::free_tcp_port());
    std::unique_ptr<ChildProcess> simulator;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("halvexctl_virtualcan_" + std::to_string(getpid()));
};

TEST_F(CtlOnVirtualCan, ReadsTheControllersConfiguration) {
    const CtlRun read = ctl({"read"});
    ASSERT_EQ(read.exit_status, 0) << read.err;
    EXPECT_TRUE(contains(read.out, "control_fuse_setting: AMPS_20_4")) << read.out;
    EXPECT_TRUE(contains(read.out, "control_relay_setting: DRIVE_POSITIVE")) << read.out;
    EXPECT_TRUE(contains(read.err, "Configuration read successfully")) << read.err;
}

TEST_F(CtlOnVirtualCan, WritesAFileAndReadsItBack) {
    const CtlRun read = ctl({"read"});
    ASSERT_EQ(read.exit_status, 0) << read.err;
    std::string edited = replaced(read.out, "DRIVE_POSITIVE", "DRIVE_NEGATIVE");
    edited = replaced(edited, "[2500, 50]", "[2600, 40]");
    const std::string changed = file("changed.yaml", edited);

    const CtlRun write = ctl({"write", changed});
    ASSERT_EQ(write.exit_status, 0) << write.err;
    EXPECT_TRUE(write.out.empty()) << write.out;

    const CtlRun again = ctl({"read"});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_TRUE(contains(again.out, "control_relay_setting: DRIVE_NEGATIVE")) << again.out;
    EXPECT_TRUE(contains(again.out, "[2600, 40]")) << again.out;
    EXPECT_EQ(ctl({"verify", changed}).exit_status, 0);
}

struct OpenErrorCase {
    std::string kind;
    std::string channel;
    std::string text;
};

// An unknown kind is a usage error before anything is opened (ctl_e2e_test).
TEST(CtlAdapterKinds, AMissingChannelOfAKnownKindCannotBeOpened) {
    const std::vector<OpenErrorCase> cases{
        {"virtualcan", "can7", "Invalid interface 'can7'."},
        {"socketcan", "halvex-no-such-can", "CAN adapter socketcan 'halvex-no-such-can' could not be opened: "},
    };
    for (const auto& c : cases) {
        const CtlRun run = run_halvexctl({"read", "--interface", c.kind, "--channel", c.channel});
        EXPECT_EQ(run.exit_status, 3) << c.kind << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.text)) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

}  // namespace
}  // namespace halvex::ctl::test
