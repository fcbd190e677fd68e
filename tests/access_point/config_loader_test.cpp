// Which settings file the loader takes and what it yields for each kind of
// content: nothing for a missing, unreadable, invalid, empty or null file;
// anything else as it stands.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <filesystem>

#include "access_point/settings_files.hpp"
#include "protocol/testpoint_can.hpp"

namespace halvex::protocol {
namespace {

using testing::SettingsDir;

enum class Yields { NOTHING, MAP, LIST, SCALAR };

struct LoaderCase {
    const char* name;
    std::optional<std::string> local;
    std::optional<std::string> global;
    Yields yields;
    const char* kind_if_map;  // the interface of the Linux entry, when there is one
};

void PrintTo(const LoaderCase& c, std::ostream* out) { *out << c.name; }

class LoaderFiles : public ::testing::TestWithParam<LoaderCase> {};

Yields shape_of(const YAML::Node& node) {
    if (node.IsMap()) {
        return Yields::MAP;
    }
    return node.IsSequence() ? Yields::LIST : Yields::SCALAR;
}

TEST_P(LoaderFiles, YieldWhatThePrecedenceAndContentGive) {
    const LoaderCase& c = GetParam();
    SettingsDir dir;
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_LOCAL, c.local);
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, c.global);
    const CanConfigLoader loader(dir.path());
    const auto& settings = loader.get_can_config();
    if (c.yields == Yields::NOTHING) {
        EXPECT_FALSE(settings);
        return;
    }
    ASSERT_TRUE(settings);
    EXPECT_EQ(shape_of(*settings), c.yields);
    if (c.kind_if_map != nullptr) {
        EXPECT_EQ((*settings)["Linux"]["interface"].as<std::string>(), c.kind_if_map);
    }
}

const std::string LOCAL = "Linux:\n  interface: local\n  channel: /dev/ttyACM0\n";
const std::string GLOBAL = "Linux:\n  interface: global\n  channel: /dev/ttyACM1\n";

INSTANTIATE_TEST_SUITE_P(
    Precedence, LoaderFiles,
    ::testing::Values(LoaderCase{"NoFiles", std::nullopt, std::nullopt, Yields::NOTHING, nullptr},
                      LoaderCase{"LocalFirst", LOCAL, GLOBAL, Yields::MAP, "local"},
                      LoaderCase{"GlobalAlone", std::nullopt, GLOBAL, Yields::MAP, "global"},
                      LoaderCase{"InvalidLocalFallsBack", "Linux: [unclosed\n", GLOBAL, Yields::MAP, "global"},
                      LoaderCase{"EmptyLocalFallsBack", "", GLOBAL, Yields::MAP, "global"},
                      LoaderCase{"NullLocalFallsBack", "~\n", GLOBAL, Yields::MAP, "global"},
                      LoaderCase{"CommentOnlyLocalFallsBack", "# nothing\n", GLOBAL, Yields::MAP, "global"},
                      LoaderCase{"EmptyMappingHidesGlobal", "{}\n", GLOBAL, Yields::MAP, nullptr},
                      LoaderCase{"ListIsTaken", "- a\n- b\n", GLOBAL, Yields::LIST, nullptr},
                      LoaderCase{"ScalarIsTaken", "slcan\n", GLOBAL, Yields::SCALAR, nullptr},
                      LoaderCase{"BothInvalid", "{{{", ": : :\n  - [", Yields::NOTHING, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanConfigLoader, AnUnreadableLocalFileFallsBack) {
    SettingsDir dir;
    std::filesystem::create_directory(dir.file(CanConfigLoader::CAN_CONFIG_PATH_LOCAL));  // cannot be read as a file
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, GLOBAL);
    const CanConfigLoader loader(dir.path());
    ASSERT_TRUE(loader.get_can_config());
    EXPECT_EQ((*loader.get_can_config())["Linux"]["interface"].as<std::string>(), "global");
}

TEST(CanConfigLoader, ReloadsOnRequest) {
    SettingsDir dir;
    CanConfigLoader loader(dir.path());
    EXPECT_FALSE(loader.get_can_config());
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, GLOBAL);
    loader.load_can_config();
    EXPECT_TRUE(loader.get_can_config());
}

TEST(OperatingSystemName, IsTheKernelsName) {
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(operating_system_name(), system.sysname);
}

}  // namespace
}  // namespace halvex::protocol
