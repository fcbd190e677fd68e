/*
 * Checks how configurations read from a controller are kept as files: their names, their content,
 * the bound on their number and the report when a folder cannot be made. A file name is built from
 * the time of reading, the identity number if there is one, and the attempt. The same pattern
 * later tells the archive's own files from the user's when old ones are dropped. The last test
 * wraps archives in keepers and reads what these log. Files go into temporary folders, so no test
 * sees those of another.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "console/configuration_archive.hpp"
#include "protocol/config_file/config_file.hpp"
#include "support/example_record.hpp"
#include "support/temp_dir.hpp"

namespace halvex::console {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// 2027-01-04 10:57:17.123 UTC
const system_clock::time_point READ_AT{milliseconds(1'799'060'237'123)};

using testing::example_record;

// A set, because a directory iterator promises no order.
std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct NameCase {
    const char* label;
    ReadOrigin origin;
    // Counts from zero, while the suffix counts files from one and is left out for the first:
    // attempt 1 ends in -2 and attempt 2 in -3.
    unsigned attempt;
    const char* name;
};

// Names the case in a failure instead of dumping its bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class KeptName : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeptName, SaysWhenAndWhichControllerAndIsRecognisedAsOurs) {
    const std::string name = kept_configuration_name(GetParam().origin, GetParam().attempt);
    EXPECT_EQ(name, GetParam().name);
    // Ties the two functions together: a change to the name format in just one of them fails here.
    EXPECT_TRUE(is_kept_configuration_name(name));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, KeptName,
    ::testing::Values(NameCase{"WithIdentity", {READ_AT, 62629}, 0, "20270104T105717.123Z-id62629.yaml"},
                      NameCase{"WithoutIdentity", {READ_AT, std::nullopt}, 0, "20270104T105717.123Z.yaml"},
                      NameCase{"SecondOfTheSameMillisecond", {READ_AT, 7}, 1, "20270104T105717.123Z-id7-2.yaml"},
                      NameCase{"SecondWithoutIdentity", {READ_AT, std::nullopt}, 2, "20270104T105717.123Z-3.yaml"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(KeptName, FilesOfOtherOriginAreNotOurs) {
    // The near misses each break one part of the pattern: another extension, letters in place of
    // the identity number, no Z after the time, an X in the date, or a suffix without a number.
    for (const char* name : {"notes.yaml", "fan.yaml", "20270104T105717.123Z.yml", "20270104T105717.123Z-idX.yaml",
                             "20270104T105717.123-id1.yaml", "2027010XT105717.123Z.yaml",
                             "20270104T105717.123Z-id1-.yaml", "20270104T105717.123Z-x.yaml", ".yaml"}) {
        EXPECT_FALSE(is_kept_configuration_name(name)) << name;
    }
}

TEST(ConfigurationArchive, KeepsAFileThatReadsBackAsTheRecord) {
    const testing::TempDir dir;
    // Neither of the two folders exists yet, so keep() has to make both levels.
    const ConfigurationArchive archive(std::filesystem::path(dir.path()) / "data" / "configurations");
    const auto path = archive.keep(example_record(), {READ_AT, 62629});
    EXPECT_EQ(path.filename().string(), "20270104T105717.123Z-id62629.yaml");
    // Goes through the ordinary loader, so the comment line at the top of the file must not
    // disturb reading it back.
    EXPECT_EQ(protocol::load_config_file(path), example_record());
    std::ifstream in(path);
    std::string first_line;
    std::getline(in, first_line);
    // The header gives whole seconds, so the 123 milliseconds of READ_AT appear in the file name
    // but not here.
    EXPECT_EQ(first_line, "# Read from the controller on 2027-01-04 10:57:17 UTC, identity number 62629");
}

TEST(ConfigurationArchive, ReadsOfOneMomentGetFilesOfTheirOwnAndAPlantedLinkIsNotWrittenThrough) {
    const testing::TempDir dir;
    const ConfigurationArchive archive{std::filesystem::path(dir.path())};
    const ReadOrigin origin{READ_AT, 5};
#ifndef _WIN32
    // The target does not exist, so the link dangles. A check that follows links would take the
    // name for free, and writing through it would create elsewhere.txt.
    const auto target = std::filesystem::path(dir.path()) / "elsewhere.txt";
    std::filesystem::create_symlink(target, std::filesystem::path(dir.path()) / kept_configuration_name(origin));
#else
    // An ordinary file takes the name here, so the attempts below count the same on both
    // platforms. The temporary stream closes at the end of the statement.
    std::ofstream(std::filesystem::path(dir.path()) / kept_configuration_name(origin)) << "taken";
#endif
    const auto first = archive.keep(example_record(), origin);
    const auto second = archive.keep(example_record(), origin);
    // Attempt 0 is taken by the planted entry, so the first file ends in -2. The second read finds
    // that name taken as well and ends in -3.
    EXPECT_EQ(first.filename().string(), kept_configuration_name(origin, 1));
    EXPECT_EQ(second.filename().string(), kept_configuration_name(origin, 2));
#ifndef _WIN32
    EXPECT_FALSE(std::filesystem::exists(target));
#endif
}

TEST(ConfigurationArchive, DropsTheOldestOfItsOwnBeyondTheBoundAndLeavesTheUsersFiles) {
    const testing::TempDir dir;
    // Shares the .yaml extension with the kept files, so the extension alone must not decide what
    // is dropped.
    dir.write("mine.yaml", std::string("format: halvex-config 1\n"));
    const ConfigurationArchive archive(std::filesystem::path(dir.path()), 3);
    for (int i = 0; i < 5; ++i) {
        // One second apart, so the names differ and sort by age, from 10:57:17 to 10:57:21.
        archive.keep(example_record(), {READ_AT + std::chrono::seconds(i), 1});
    }
    // With a bound of 3, the files of seconds 17 and 18 are gone and 19, 20 and 21 remain. The
    // user's file is neither dropped nor counted.
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"mine.yaml", "20270104T105719.123Z-id1.yaml", "20270104T105720.123Z-id1.yaml",
                                     "20270104T105721.123Z-id1.yaml"}));
}

TEST(ConfigurationArchive, AFolderThatCannotBeMadeIsNamedInTheError) {
    const testing::TempDir dir;
    // A plain file sits where the parent folder should be, so no folder can be made beneath it.
    dir.write("data", std::string("a file where the folder would go"));
    const ConfigurationArchive archive(std::filesystem::path(dir.path()) / "data" / "configurations");
    try {
        archive.keep(example_record(), {READ_AT, 1});
        FAIL() << "kept in a folder that cannot exist";
    } catch (const KeepError& error) {
        EXPECT_NE(std::string(error.what()).find("configurations"), std::string::npos) << error.what();
    }
}

TEST(ConfigurationKeeper, SaysWhereEachReadWentAndAFolderThatFailsOnce) {
    // Room for ten messages, more than are expected, so none is pushed out before the check.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10);
    // Level and text without a time, so that lines can be compared as they are.
    sink->set_pattern("%l %v");
    auto logger = std::make_shared<spdlog::logger>("keeper", sink);
    const testing::TempDir dir;
    dir.write("file", std::string("where a folder would go"));
    const auto kept = std::filesystem::path(dir.path()) / "kept";
    protocol::ReadKeeper keep = configuration_keeper(logger, ConfigurationArchive(kept));
    protocol::ReadKeeper cannot =
        configuration_keeper(logger, ConfigurationArchive(std::filesystem::path(dir.path()) / "file" / "kept"));
    keep(example_record(), 7);
    // Fails twice on purpose: three calls must leave two lines, as the second failure is not
    // reported again. Neither failure may throw out of the keeper.
    cannot(example_record(), 7);
    cannot(example_record(), 7);
    std::vector<std::string> lines = sink->last_formatted();
    for (std::string& line : lines) {
        // Each ends in the platform's line end.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
    }
    ASSERT_EQ(lines.size(), 2U);
    // The keeper is given no time, so the file name is read from the folder instead of being
    // spelled out. The temporary set lives to the end of this statement, long enough for its first
    // name to be copied into the path.
    const std::string path = (kept / names_in(kept).begin()->c_str()).string();
    EXPECT_EQ(lines[0], "info Configuration kept in " + path);
    // rfind with position 0 tests for a prefix. What follows it, such as the folder's path, is
    // left open.
    EXPECT_EQ(lines[1].rfind("warning The configurations read are not kept: cannot make the folder ", 0), 0U)
        << lines[1];
}

}  // namespace
}  // namespace halvex::console
