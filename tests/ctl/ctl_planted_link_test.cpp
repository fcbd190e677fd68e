// halvexctl as its own process beside a link planted in the shared temporary
// folder: a folder that others may write to could be anyone's, so its link is
// neither listed nor taken as the default port, and nothing reaches it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "can/pty_pair.hpp"
#include "ctl/ctl_runner.hpp"

namespace halvex::ctl::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// TMPDIR set for the programs this test starts, as it was afterwards.
class TemporaryFolderOfOurOwn {
public:
    explicit TemporaryFolderOfOurOwn(std::filesystem::path folder) : _folder(std::move(folder)) {
        const char* previous = std::getenv("TMPDIR");
        _kept = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        std::filesystem::create_directories(_folder);
        setenv("TMPDIR", _folder.c_str(), 1);
    }
    ~TemporaryFolderOfOurOwn() {
        _kept ? setenv("TMPDIR", _kept->c_str(), 1) : unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }
    TemporaryFolderOfOurOwn(const TemporaryFolderOfOurOwn&) = delete;
    TemporaryFolderOfOurOwn& operator=(const TemporaryFolderOfOurOwn&) = delete;

private:
    std::filesystem::path _folder;
    std::optional<std::string> _kept;
};

TEST(CtlPlantedLink, ALinkInAFolderOthersMayWriteIsNeitherListedNorTakenAndNothingReachesIt) {
    const can::testing::PtyPair planted;
    const auto temporary = std::filesystem::temp_directory_path() / ("halvexctl_planted_" + std::to_string(getpid()));
    const TemporaryFolderOfOurOwn folder(temporary);
    const auto evil = temporary / "halvex-sim-evil";
    std::filesystem::create_directory(evil);
    std::filesystem::create_symlink(planted.slave_path(), evil / "ttyACM-sim");
    ASSERT_EQ(::chmod(evil.c_str(), 0777), 0);

    const CtlRun ports = run_halvexctl({"ports"});
    const CtlRun read = run_halvexctl({"read", "--timeout", "0.5"});

    EXPECT_EQ(ports.exit_status, 0) << ports.err;
    EXPECT_FALSE(contains(ports.out, "halvex-sim-evil")) << ports.out;
    EXPECT_FALSE(contains(read.err, "halvex-sim-evil")) << read.err;
    EXPECT_NE(read.exit_status, 0) << read.err;
    const std::string reached =
        planted.read_until([](const std::string&) { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(reached.empty()) << "the planted terminal got: " << reached;
}

}  // namespace
}  // namespace halvex::ctl::test
