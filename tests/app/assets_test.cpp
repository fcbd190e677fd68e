// Where the program looks for its images, and the path conversions between
// Qt and the filesystem.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <QString>

#include "app/look/assets.hpp"
#include "app/platform/native_path.hpp"

namespace halvex::app {
namespace {

// Builds a throwaway directory tree for each test and checks that the search for a build tree
// climbs from its start to the nearest directory holding a CMakeCache.txt, with an empty result
// where there is none. A separate test turns Qt text into a filesystem path and back, which must
// lose no character.
class AssetsTree : public testing::Test {
protected:
    void SetUp() override {
        _root =
            std::filesystem::temp_directory_path() / ("halvex-assets-test-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(_root / "build" / "tests" / "app");
    }
    void TearDown() override {
        // The overload taking an error code does not throw when the removal fails, so clean-up
        // cannot fail a test.
        std::error_code error;
        std::filesystem::remove_all(_root, error);
    }
    std::filesystem::path _root;
};

TEST_F(AssetsTree, BuildTreeIsTheNearestDirectoryWithACMakeCache) {
    std::ofstream(_root / "build" / "CMakeCache.txt") << "# cache\n";
    EXPECT_EQ(build_tree_root(_root / "build" / "tests" / "app"), _root / "build");
    EXPECT_EQ(build_tree_root(_root / "build"), _root / "build");
}

// An installed program (/usr/bin) must not look into any build tree.
TEST_F(AssetsTree, ProgramOutsideABuildTreeHasNone) {
    // The directories exist but hold no cache file, so the climb goes on above the temporary root
    // and must still come back empty.
    EXPECT_FALSE(build_tree_root(_root / "build" / "tests" / "app"));
    EXPECT_FALSE(build_tree_root(std::filesystem::path("/")));
}

TEST(NativePath, KeepsCharactersOutsideEveryCodePage) {
    const QString name = QString::fromUtf8("Jürgen-测试/brelm_logo_yellow.png");
    const std::filesystem::path path = native_path(name);
    EXPECT_EQ(path.filename(), std::filesystem::path("brelm_logo_yellow.png"));
    EXPECT_EQ(path.parent_path(), std::filesystem::path(u8"Jürgen-测试"));
    EXPECT_EQ(path_text(path), name);
}

}  // namespace
}  // namespace halvex::app
