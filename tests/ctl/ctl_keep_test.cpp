// halvexctl keeps each configuration it reads beside the window's, in the
// per-user data folder, unless --no-keep says not to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "ctl/ctl_runner.hpp"
#include "protocol/config_file/config_file.hpp"
#include "simulator.hpp"
#include "support/example_config_file.hpp"
#include "support/temp_dir.hpp"

namespace halvex::ctl::test {
namespace {

// Gives each test a data folder and a simulator of its own, so that the count of kept files starts
// at zero.
class CtlKeep : public ::testing::Test {
protected:
    void SetUp() override {
        simulator = std::make_unique<sim::Simulator>(sim::Options{});
        port = simulator->start().slave;
        // The child takes its data folder from here.
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    }
    void TearDown() override { simulator->stop(); }

    [[nodiscard]] std::size_t kept() const {
        const auto folder = folder_path();
        // A directory_iterator throws on a folder that does not exist, and before the first kept
        // configuration there may be none.
        if (!std::filesystem::exists(folder)) {
            return 0;
        }
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
            ++files;
        }
        return files;
    }
    [[nodiscard]] std::filesystem::path folder_path() const {
        return std::filesystem::path(data.path()) / "halvex" / "configurations";
    }

    halvex::testing::TempDir data;
    std::unique_ptr<sim::Simulator> simulator;
    std::string port;
};

TEST_F(CtlKeep, ReadsAndTheWritesReadBackAreKeptUnlessToldNotTo) {
    const CtlRun read = run_halvexctl({"read", "--port", port});
    ASSERT_EQ(read.exit_status, 0) << read.err;
    EXPECT_EQ(kept(), 1U);
    // The slash after the folder shows that the message names a file inside it.
    EXPECT_NE(read.err.find("Configuration kept in " + folder_path().string() + "/"), std::string::npos) << read.err;

    // Lies at the top of the data folder, outside the one that kept() counts, so it does not alter
    // the count.
    const std::string file = (std::filesystem::path(data.path()) / "fan.yaml").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // child opens the file.
    std::ofstream(file) << halvex::testing::EXAMPLE_CONFIG_FILE;
    const CtlRun write = run_halvexctl({"write", "--port", port, file});
    ASSERT_EQ(write.exit_status, 0) << write.err;
    // The write adds one more, the configuration it read back: 1 + 1 = 2.
    EXPECT_EQ(kept(), 2U);

    const CtlRun not_kept = run_halvexctl({"read", "--no-keep", "--port", port});
    ASSERT_EQ(not_kept.exit_status, 0) << not_kept.err;
    // Still 2: the read succeeded and printed its result, but left no file and no message about
    // one.
    EXPECT_EQ(kept(), 2U);
    EXPECT_EQ(not_kept.err.find("Configuration kept"), std::string::npos) << not_kept.err;
}

}  // namespace
}  // namespace halvex::ctl::test
