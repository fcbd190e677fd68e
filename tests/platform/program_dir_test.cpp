// The program's directory is where the settings file and the images are
// looked up. The Windows cross build also runs this program from a directory
// whose name holds characters outside every ANSI code page, with a settings
// file beside it, and names that directory in HALVEX_EXPECTED_PROGRAM_DIR.
#include "core/program_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// Read wide on Windows: the narrow environment loses what the code page lacks.
std::optional<std::filesystem::path> expected_directory_name() {
#ifdef _WIN32
    const wchar_t* value = _wgetenv(L"HALVEX_EXPECTED_PROGRAM_DIR");
#else
    const char* value = std::getenv("HALVEX_EXPECTED_PROGRAM_DIR");
#endif
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ProgramDirectory, IsAnExistingDirectory) {
    const auto dir = program_directory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

// The system's own listing must show the file written through the path: a
// name mangled on the way would create or miss another file.
TEST(ProgramDirectory, FileWrittenThroughItIsListedAndReadBack) {
    const auto dir = program_directory();
    const auto probe = dir / "program_dir_probe.txt";
    std::ofstream(probe, std::ios::binary) << "probe";
    bool listed = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        listed = listed || entry.path().filename() == probe.filename();
    }
    const std::string content = read_all(probe);
    std::filesystem::remove(probe);
    EXPECT_TRUE(listed);
    EXPECT_EQ(content, "probe");
}

TEST(ProgramDirectory, KeepsEveryCharacterAndFindsTheSettingsFile) {
    const auto expected = expected_directory_name();
    if (!expected) {
        GTEST_SKIP() << "run from an ordinary directory";
    }
    const auto dir = program_directory();
    EXPECT_EQ(dir.filename(), *expected);
    const std::string settings = read_all(dir / "can_config.yaml");
    EXPECT_NE(settings.find("interface:"), std::string::npos) << "no settings file beside the program";
}

}  // namespace
}  // namespace halvex
