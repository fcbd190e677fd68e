// What the controller held is kept: each configuration the window reads from
// it (START, READ, a write's read-back) becomes a file of its own.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/rig_fixture.hpp"
#include "protocol/config_file/config_file.hpp"
#include "support/example_record.hpp"
#include "support/temp_dir.hpp"

namespace halvex::app::test {
namespace {

// The simulated controller's identity number, 0x1F00D (its NAME's lowest 21 bits).
constexpr const char* SIM_IDENTITY_SUFFIX = "-id126989.yaml";

class KeptConfigurationsTest : public RigTest {
protected:
    // The kept files, oldest first (their names begin with the time).
    [[nodiscard]] std::vector<std::filesystem::path> kept() const {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::exists(folder())) {
            for (const auto& entry : std::filesystem::directory_iterator(folder())) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    [[nodiscard]] std::filesystem::path folder() const { return std::filesystem::path(data.path()) / "configurations"; }

    halvex::testing::TempDir data;
};

TEST_F(KeptConfigurationsTest, StartReadAndTheWritesReadBackAreEachKeptAsTheControllerHeldThem) {
    start_rig();
    open_window();
    window->keep_configurations_in(folder());
    click(window->start_stop_button());
    ASSERT_TRUE(window->is_running());
    ASSERT_EQ(kept().size(), 1U);
    EXPECT_TRUE(kept().back().filename().string().ends_with(SIM_IDENTITY_SUFFIX)) << kept().back();
    EXPECT_EQ(protocol::load_config_file(kept().back()), halvex::testing::example_record());

    choose(FUSE_PICKER, "30 [A]");
    click(window->write_button());
    ASSERT_TRUE(log.contains("Configuration written and verified successfully"));
    ASSERT_EQ(kept().size(), 2U);
    EXPECT_EQ(protocol::load_config_file(kept().back()).control_fuse_setting, protocol::ControlFuseSetting::AMPS_30_1);
    // The first file still holds what the controller held before the write.
    EXPECT_EQ(protocol::load_config_file(kept().front()), halvex::testing::example_record());

    click(window->read_button());
    EXPECT_EQ(kept().size(), 3U);
}

TEST_F(KeptConfigurationsTest, AWindowToldNoFolderKeepsNothing) {
    connect_window();
    click(window->read_button());
    EXPECT_TRUE(kept().empty());
}

}  // namespace
}  // namespace halvex::app::test
