// Which settings file the loader takes and what it yields for each kind of
// content: nothing for a missing, unreadable, invalid, empty or null file;
// anything else as it stands.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/diagnostics.hpp"
#include "core/errors.hpp"
#include "protocol/access_point/can_config_loader.hpp"
#include "protocol/access_point/can_settings_file.hpp"
#include "protocol/access_point/operating_system_name.hpp"
#include "support/temp_dir.hpp"

namespace halvex::protocol {
namespace {

// What the lower layers' logger warns of while it lives.
class WarningCapture {
public:
    // The logger is the shared one behind CAN_DIAGNOSTICS, so its level is saved before the body
    // changes it. The sink already exists when the body runs, as members are initialised first.
    WarningCapture() : _logger(diagnostics_logger(CAN_DIAGNOSTICS)), _level(_logger->level()) {
        _logger->sinks().push_back(_sink);
        _logger->set_level(spdlog::level::warn);
    }
    ~WarningCapture() {
        // Takes off the last sink, whichever it is: captures on this logger must end in the
        // reverse order of their start, and no other sink may be added and left there while one
        // lives.
        _logger->sinks().pop_back();
        _logger->set_level(_level);
    }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;
    // Lines come back as the logger formats them, pattern and line end included, so the tests
    // search for a part of a line rather than compare it whole.
    [[nodiscard]] std::vector<std::string> lines() const { return _sink->last_formatted(); }

private:
    // Must stay declared before _level, whose initialiser reads the level through this pointer.
    std::shared_ptr<spdlog::logger> _logger;
    spdlog::level::level_enum _level;
    // Keeps the last 8 lines and drops older ones; the tests expect one warning at most, so a
    // surplus still shows in the count.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> _sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
};

using SettingsDir = halvex::testing::TempDir;

// A list and a plain value are both taken, and both fail the lookup.
enum class Yields { NOTHING, MAP, NOT_A_MAP };

// For both files, nullopt stands for a file that is not there and "" for one that is there but
// empty. The two differ for the loader's reading, though either lets the global file through.
struct LoaderCase {
    const char* name;
    std::optional<std::string> local;
    std::optional<std::string> global;
    Yields yields;
    const char* kind_if_map;  // the interface of the Linux entry, when there is one
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoaderCase; failures then print the case's name instead of its bytes.
void PrintTo(const LoaderCase& c, std::ostream* out) { *out << c.name; }

class LoaderFiles : public ::testing::TestWithParam<LoaderCase> {};

// Tells the shapes apart by whether the lookup throws. A mapping without a Linux entry must pass
// as MAP, so the empty mapping "{}" counts as one; a LookupError of whatever cause gives
// NOT_A_MAP. NOTHING is never returned, since the caller has settled that before.
Yields shape_of(const CanSettings& settings) {
    try {
        (void)settings_for_system(settings, "Linux");
        return Yields::MAP;
    } catch (const LookupError&) {
        return Yields::NOT_A_MAP;
    }
}

TEST_P(LoaderFiles, YieldWhatThePrecedenceAndContentGive) {
    const LoaderCase& c = GetParam();
    SettingsDir dir;
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_LOCAL, c.local);
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, c.global);
    const CanConfigLoader loader(dir.path());
    const auto& settings = loader.get_can_config();
    // Must come before the checks below, which dereference the settings.
    if (c.yields == Yields::NOTHING) {
        EXPECT_FALSE(settings);
        return;
    }
    ASSERT_TRUE(settings);
    EXPECT_EQ(shape_of(*settings), c.yields);
    // Null skips the comparison: "{}" has no entry to read, and a list or plain value would throw
    // here.
    if (c.kind_if_map != nullptr) {
        EXPECT_EQ(settings_for_system(*settings, "Linux").interface, c.kind_if_map);
    }
}

// The two texts differ in their interface, so the value looked up tells which file was read. This
// one ends in a line break, which the size test below relies on when it appends to it.
const std::string LOCAL = "Linux:\n  interface: local\n  channel: /dev/ttyACM0\n";
const std::string GLOBAL = "Linux:\n  interface: global\n  channel: /dev/ttyACM1\n";

// GLOBAL stands beside almost every local text, so a fallback shows as "global". For the list and
// the plain value a fallback would show as MAP instead of NOT_A_MAP. The names become part of the
// test names and must be unique and alphanumeric.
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
                      LoaderCase{"ListIsTaken", "- a\n- b\n", GLOBAL, Yields::NOT_A_MAP, nullptr},
                      LoaderCase{"ScalarIsTaken", "slcan\n", GLOBAL, Yields::NOT_A_MAP, nullptr},
                      LoaderCase{"BothInvalid", "{{{", ": : :\n  - [", Yields::NOTHING, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Anything but a small regular file is unreadable: no value, a warning that
// names the file, and never a wait (a FIFO without a writer) or a flood (a
// device without end, a huge file).
TEST(CanConfigLoader, AnythingButASmallRegularLocalFileIsUnreadableAndFallsBack) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        bool warned;
    };
    // The text ends in a line break, so the '#' fill is one long YAML comment: the file stays
    // valid, and its size alone is the reason to refuse it.
    const auto write_size = [](std::size_t size) {
        // Captures the size by value, as this closure outlives the call that makes it.
        return [size](const std::filesystem::path& path) {
            std::string text = "Linux:\n  interface: big\n";
            text.resize(size, '#');
            std::ofstream(path) << text;
        };
    };
    // The sizes start one byte over the limit, the smallest that must be refused. A dangling link
    // gives no warning because it counts as a missing file, not as an unreadable one.
    const Case cases[] = {
        {"a directory", [](const auto& path) { std::filesystem::create_directory(path); }, true},
        {"a file over 64 KiB", write_size(MAX_SETTINGS_FILE_BYTES + 1), true},
#ifndef _WIN32
        // FIFOs, devices and links a user may make are POSIX ones.
        {"a FIFO without a writer", [](const auto& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, true},
        {"a link to an endless device", [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
         true},
        {"a dangling link", [](const auto& path) { std::filesystem::create_symlink("/nonexistent/x", path); }, false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each round, so that the odd entry made at the local path by one case
        // is gone before the next.
        SettingsDir dir;
        const auto local = dir.file(CanConfigLoader::CAN_CONFIG_PATH_LOCAL);
        c.make(local);
        dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, GLOBAL);
        // Has to start before the loader, whose constructor already reads the files and would warn
        // unheard. It ends with the round, so the next case counts its own warnings from zero.
        const WarningCapture warnings;
        const CanConfigLoader loader(dir.path());
        ASSERT_TRUE(loader.get_can_config());
        EXPECT_EQ(settings_for_system(*loader.get_can_config(), "Linux").interface, "global");
        const auto lines = warnings.lines();
        if (c.warned) {
            // Stops the test on a wrong count, as the next line indexes the first element.
            ASSERT_EQ(lines.size(), 1U);
            EXPECT_NE(lines[0].find("'" + local.string() + "'"), std::string::npos) << lines[0];
        } else {
            // GoogleTest evaluates the streamed part only on a failure, when there is a first line
            // to show.
            EXPECT_TRUE(lines.empty()) << lines[0];
        }
    }
}

// A file that is YAML but of the wrong shape is taken (it hides the files
// after it) and refused when its entry is looked up, naming the file, line
// and column; no anchor or alias is ever expanded.
struct ShapeCase {
    const char* name;
    std::string text;
    // Line and column, both counted from 1, as in ":2:14: ".
    std::string place;  // after the file's name
    const char* problem;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class SettingsShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(SettingsShape, IsRefusedAtItsPlaceWhenLookedUp) {
    const ShapeCase& c = GetParam();
    SettingsDir dir;
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_LOCAL, c.text);
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, GLOBAL);
    // Called directly rather than through the loader, because the test also needs the path of the
    // file that was taken.
    const auto found =
        find_can_settings({dir.dir()}, CanConfigLoader::CAN_CONFIG_PATH_LOCAL, CanConfigLoader::CAN_CONFIG_PATH_GLOBAL);
    ASSERT_TRUE(found);
    // The valid global file lies beside it, so this shows that a file of the wrong shape is not
    // passed over.
    EXPECT_EQ(found->file, dir.file(CanConfigLoader::CAN_CONFIG_PATH_LOCAL));
    try {
        (void)settings_for_system(found->settings, "Linux");
        // Reached only when the lookup throws nothing; another kind of exception is not caught
        // here and fails the test too.
        FAIL() << "taken";
    } catch (const LookupError& error) {
        const std::string message = error.what();
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the file and place.
        EXPECT_EQ(message.rfind(found->file.string() + c.place, 0), 0U) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SettingsShape,
    ::testing::Values(
        ShapeCase{"EntryNotAMapping", "Linux: slcan\n", ":1:8: ", "entry \"Linux\" is not a mapping."},
        ShapeCase{"TopNotAMapping", "- Linux\n", ":1:1: ", "not a mapping of system names."},
        ShapeCase{"ValueNotPlain", "Linux:\n  interface: [slcan]\n", ":2:14: ", "is not a plain value."},
        ShapeCase{"RepeatedEntry", "Linux: {interface: a, channel: b}\nLinux: {interface: c, channel: d}\n",
                  ":2:1: ", "key \"Linux\" is repeated."},
        ShapeCase{"RepeatedKeyInEntry", "Linux:\n  interface: a\n  interface: b\n",
                  ":3:3: ", "key \"interface\" is repeated."},
        ShapeCase{"SelfAlias", "a: &b\n  x: *b\n", ":1:4: ", "takes no anchors or aliases"},
        ShapeCase{"AliasedEntry", "x: &x {interface: a, channel: b}\nLinux: *x\n", ":1:4: ", "an anchor (&x)"},
        ShapeCase{"NestedTooDeep", std::string(40, '[') + std::string(40, ']') + "\n",
                  ":1:33: ", "nested deeper than 32 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text that is not YAML is skipped as before, and the warning says where.
TEST(CanConfigLoader, AFileThatIsNotYamlIsNamedWithItsLineOnce) {
    SettingsDir dir;
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_LOCAL, "Linux:\n  interface: [slcan\n");
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, GLOBAL);
    const WarningCapture warnings;
    const CanConfigLoader loader(dir.path());
    EXPECT_EQ(settings_for_system(*loader.get_can_config(), "Linux").interface, "global");
    const auto lines = warnings.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find(dir.file(CanConfigLoader::CAN_CONFIG_PATH_LOCAL).string() + ":3:1: not valid YAML"),
              std::string::npos)
        << lines[0];
}

TEST(CanConfigLoader, AFileOfExactlyTheLimitIsRead) {
    SettingsDir dir;
    std::string text = LOCAL;
    // The limit itself is still allowed. The fill begins on a new line and so is a comment,
    // leaving the entries of LOCAL as they were.
    text.resize(MAX_SETTINGS_FILE_BYTES, '#');
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_LOCAL, text);
    const CanConfigLoader loader(dir.path());
    ASSERT_TRUE(loader.get_can_config());
    EXPECT_EQ(settings_for_system(*loader.get_can_config(), "Linux").interface, "local");
}

TEST(CanConfigLoader, ReloadsOnRequest) {
    SettingsDir dir;
    CanConfigLoader loader(dir.path());
    EXPECT_FALSE(loader.get_can_config());
    dir.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, GLOBAL);
    // The getter hands out what the last load stored, so a file written after construction needs
    // this call to be seen.
    loader.load_can_config();
    EXPECT_TRUE(loader.get_can_config());
}

// Beside the program first, then the user's configuration directory, then
// (not on Windows) the system's; a relative XDG_CONFIG_HOME counts as not set.
// Windows has only %APPDATA% for the user's.
TEST(CanSettingsDirectories, ComeInTheDocumentedOrder) {
    struct Case {
        const char* program_dir;
        const char* xdg;
        const char* home;
        const char* appdata;
        std::vector<std::filesystem::path> directories;
    };
    // An empty string stands for a value that is not set and adds no directory. With "cfg" as the
    // XDG value, the relative path is passed over and the home directory's .config is used; the
    // system's directory stays last in each POSIX row.
    const Case cases[] = {
#ifdef _WIN32
        {"C:\\Halvex",
         "C:\\cfg",
         "C:\\Users\\ann",
         "C:\\Users\\ann\\AppData\\Roaming",
         {"C:\\Halvex", "C:\\Users\\ann\\AppData\\Roaming\\halvex"}},
        {"C:\\Halvex", "", "", "", {"C:\\Halvex"}},
        {"", "", "", "D:\\Profiles\\ann", {"D:\\Profiles\\ann\\halvex"}},
#else
        {"/usr/bin", "/home/ann/cfg", "/home/ann", "C:\\Users", {"/usr/bin", "/home/ann/cfg/halvex", "/etc/halvex"}},
        {"/usr/bin", "", "/home/ann", "", {"/usr/bin", "/home/ann/.config/halvex", "/etc/halvex"}},
        {"/usr/bin", "cfg", "/home/ann", "", {"/usr/bin", "/home/ann/.config/halvex", "/etc/halvex"}},
        {"", "", "", "", {"/etc/halvex"}},
#endif
    };
    for (const Case& c : cases) {
        // The values go in as arguments, so the test need not touch the process's environment.
        // Comparing whole vectors checks the order and that nothing extra is listed.
        EXPECT_EQ(can_settings_directories_from(c.program_dir, c.xdg, c.home, c.appdata), c.directories)
            << c.program_dir << " " << c.xdg << " " << c.home << " " << c.appdata;
    }
}

// A directory earlier in the list hides every file after it; within one, the
// local file hides the other; a file that yields nothing hides nothing.
TEST(CanSettingsDirectories, TheFirstFileThatYieldsSettingsIsTaken) {
    SettingsDir program;
    SettingsDir user;
    SettingsDir system;
    const std::vector<std::filesystem::path> directories{program.path(), user.path(), system.path()};
    // Searches the disk anew at each call, so the files written between the calls below count; an
    // empty path means that nothing was found.
    const auto found_file = [&] {
        const auto found = find_can_settings(directories, CanConfigLoader::CAN_CONFIG_PATH_LOCAL,
                                             CanConfigLoader::CAN_CONFIG_PATH_GLOBAL);
        return found ? found->file : std::filesystem::path();
    };
    EXPECT_EQ(found_file(), std::filesystem::path());
    // From here files are added from the lowest precedence upwards and none is removed, so each
    // new answer shows the added file winning over those already there.
    system.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, "Linux: {interface: socketcan, channel: can0}\n");
    EXPECT_EQ(found_file(), system.file(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL));
    user.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, "Linux: {interface: slcan, channel: /dev/ttyACM0}\n");
    EXPECT_EQ(found_file(), user.file(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL));
    user.write(CanConfigLoader::CAN_CONFIG_PATH_LOCAL, "Linux: {interface: slcan, channel: /dev/ttyACM1}\n");
    EXPECT_EQ(found_file(), user.file(CanConfigLoader::CAN_CONFIG_PATH_LOCAL));
    // Highest directory, but no valid YAML: the answer must stay the user's local file.
    program.write(CanConfigLoader::CAN_CONFIG_PATH_GLOBAL, "[not yaml\n");
    EXPECT_EQ(found_file(), user.file(CanConfigLoader::CAN_CONFIG_PATH_LOCAL));
    // An empty mapping does count as settings, so it wins although it has no entry for any system
    // and the invalid file still lies beside it.
    program.write(CanConfigLoader::CAN_CONFIG_PATH_LOCAL, "{}\n");
    EXPECT_EQ(found_file(), program.file(CanConfigLoader::CAN_CONFIG_PATH_LOCAL));
}

#ifdef _WIN32
// The settings file's section for this system, as users write it.
TEST(OperatingSystemName, IsWindows) { EXPECT_EQ(operating_system_name(), "Windows"); }
#else
TEST(OperatingSystemName, IsTheKernelsName) {
    // Asks the kernel itself instead of expecting a fixed name, so the test holds on any system
    // that has uname.
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(operating_system_name(), system.sysname);
}
#endif

}  // namespace
}  // namespace halvex::protocol
