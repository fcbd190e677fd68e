// Without a directory the loader reads the files beside the running
// executable. Its own test program, so no other test sees these files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/program_dir.hpp"
#include "protocol/access_point/can_config_loader.hpp"
#include "protocol/access_point/operating_system_name.hpp"

namespace halvex::protocol {
namespace {

TEST(CanConfigLoader, ReadsTheFileBesideTheExecutable) {
    const auto dir = program_directory();
    const auto file = dir / CanConfigLoader::CAN_CONFIG_PATH_GLOBAL;
    std::ofstream(file) << operating_system_name() << ":\n  interface: beside\n";
    const CanConfigLoader loader;
    std::filesystem::remove(file);
    ASSERT_TRUE(loader.get_can_config());
    EXPECT_EQ(settings_for_system(*loader.get_can_config(), operating_system_name()).interface, "beside");
    EXPECT_FALSE(CanConfigLoader().get_can_config());
}

}  // namespace
}  // namespace halvex::protocol
