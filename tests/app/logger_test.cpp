/*
 * Follows log records from the program's loggers to where they end: a console sink on a captured
 * stream, the rotating log file, in-memory ring buffers, and the trace of CAN frames. The helpers
 * at the top supply temporary streams and scratch directories, which clean up after themselves.
 * The window's and the neighbours' loggers, the frame trace and the environment variables are
 * shared by the whole process. Tests that change them therefore undo it before they finish, since
 * others count sinks or rely on default levels.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#include <spdlog/details/os.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/log/log_file.hpp"
#include "can/bus/frame_trace.hpp"
#include "console/logger.hpp"
#include "console/trace_setting.hpp"

namespace halvex::app {
namespace {

// The end of every log file line, as the system's text files have it.
#ifdef _WIN32
const std::string EOL = "\r\n";
#else
const std::string EOL = "\n";
#endif
// The console sink writes LF: the text mode of the standard streams makes it
// the system's line end, once (a captured stream is binary, so LF stays).
const std::string CONSOLE_EOL = "\n";

// The search resumes behind the inserted line end. With "\r\n" it would otherwise find the same
// "\n" again and never finish.
std::string with_file_line_ends(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + EOL.size())) {
        text.replace(at, 1, EOL);
    }
    return text;
}

// Everything written to a temporary stream, read back.
class CapturedStream {
public:
    // tmpfile() opens a binary stream for writing and reading whose file disappears once it is
    // closed.
    CapturedStream() : _file(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(_file); }
    // A copy would close the same stream a second time.
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    [[nodiscard]] std::FILE* file() const { return _file; }
    // May be called while a sink still uses the stream: the flush brings buffered output into the
    // file, and the rewind makes each call return everything from the start. Reading up to the end
    // of file leaves the position there, so later output is appended.
    [[nodiscard]] std::string text() const {
        std::fflush(_file);
        std::rewind(_file);
        std::string content;
        // fgetc returns an int so that EOF stays distinct from a byte of value 0xFF; narrowing
        // before the comparison would lose that.
        for (int c = std::fgetc(_file); c != EOF; c = std::fgetc(_file)) {
            content += static_cast<char>(c);
        }
        return content;
    }

private:
    // Owned here and only lent to sinks, so the tests declare the stream before the logger that
    // writes to it and it is destroyed last.
    std::FILE* _file;
};

// Builds a separate logger on each call, so tests do not see each other's sinks. The level is
// lowered because a new spdlog logger starts at info and would drop DEBUG before any sink sees it.
// A null stream is accepted too.
std::shared_ptr<spdlog::logger> console_logger(std::FILE* stream) {
    auto logger = std::make_shared<spdlog::logger>("console_test", std::make_shared<console::ConsoleSink>(stream));
    logger->set_level(spdlog::level::debug);
    return logger;
}

TEST(ConsoleLine, HasTimeFileLineLevelAndMessage) {
    CapturedStream stream;
    auto logger = console_logger(stream.file());
    // The logging call must stay on the very next line, since this is the line number its record
    // is expected to carry.
    const int line = __LINE__ + 1;
    HALVEX_LOG_INFO(logger, "CAN interface opened");
    const std::regex form(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[logger_test\.cpp:(\d+)\] \[INFO\] CAN interface opened)" +
        CONSOLE_EOL);
    // The match holds iterators into the text, so the text needs a variable that lives as long as
    // the match does.
    std::smatch match;
    const std::string text = stream.text();
    ASSERT_TRUE(std::regex_match(text, match, form)) << text;
    EXPECT_EQ(std::stoi(match[1]), line);
}

TEST(ConsoleLine, NamesEveryLevelInCapitals) {
    struct Case {
        spdlog::level::level_enum level;
        const char* name;
    };
    const Case cases[] = {{spdlog::level::debug, "DEBUG"},
                          {spdlog::level::info, "INFO"},
                          {spdlog::level::warn, "WARNING"},
                          {spdlog::level::err, "ERROR"},
                          {spdlog::level::critical, "CRITICAL"}};
    for (const Case& c : cases) {
        CapturedStream stream;
        auto logger = console_logger(stream.file());
        SPDLOG_LOGGER_CALL(logger, c.level, "message");
        // The brackets before the level and the message behind it pin the whole field, so "WARN"
        // would not pass for "WARNING".
        EXPECT_NE(stream.text().find(std::string("] [") + c.name + "] message" + CONSOLE_EOL), std::string::npos)
            << c.name;
    }
}

// spdlog's macros below SPDLOG_ACTIVE_LEVEL expand to nothing, whatever level the logger has at
// run time. A build that strips DEBUG this way fails here.
TEST(ConsoleLine, DebugRecordsAreNotCompiledOut) {
    CapturedStream stream;
    auto logger = console_logger(stream.file());
    HALVEX_LOG_DEBUG(logger, "CAN RX: {}", 7);
    EXPECT_NE(stream.text().find("[DEBUG] CAN RX: 7"), std::string::npos);
}

// /dev/full accepts the open and fails every write, like a console that is gone.
TEST(ConsoleSink, UnwritableConsoleDropsTheLineOnly) {
#ifdef _WIN32
    GTEST_SKIP() << "no device that fails every write";
#endif
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Stands behind the failing console in the list of sinks, so it shows whether both records
    // still get past it.
    auto other = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10);
    auto logger = console_logger(full);
    logger->sinks().push_back(other);
    // spdlog calls the error handler when a sink throws, so a count of 0 means that the console
    // sink dealt with the failed write itself.
    int errors = 0;
    logger->set_error_handler([&errors](const std::string&) { ++errors; });
    HALVEX_LOG_ERROR(logger, "first");
    HALVEX_LOG_INFO(logger, "second");
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(other->last_raw().size(), 2u);
    std::fclose(full);

    // A null stream stands for a process without a console: the record is dropped quietly.
    auto without_console = console_logger(nullptr);
    EXPECT_NO_THROW(HALVEX_LOG_INFO(without_console, "nowhere"));
}

// The access point's and the lower layers' records go where the window's go;
// only their warnings also take the pane's relay.
TEST(ProgramLoggers, TheNeighboursShareTheConsoleAndSendTheirWarningsToThePane) {
    auto window = console::window_logger();
    EXPECT_EQ(window->name(), console::WINDOW_LOGGER_NAME);
    EXPECT_EQ(window->level(), spdlog::level::debug);
    // Compares pointers: both calls must give the same logger, or a sink added through one would
    // be missing from the other.
    EXPECT_EQ(window, console::window_logger());
    // Holds only while the tests that add sinks to this shared logger also remove them.
    ASSERT_EQ(window->sinks().size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<console::ConsoleSink>(window->sinks().front()), nullptr);
    const auto neighbours = console::neighbour_loggers();
    ASSERT_EQ(neighbours.size(), 3u);
    // In the order in which neighbour_loggers() returns them, which is part of the check: the loop
    // compares position by position.
    const std::pair<const char*, spdlog::level::level_enum> expected[] = {
        {console::ACCESS_POINT_LOGGER_NAME, spdlog::level::debug},
        {"can", spdlog::level::info},
        {"j1939", spdlog::level::info},
    };
    for (std::size_t i = 0; i < neighbours.size(); ++i) {
        ASSERT_TRUE(neighbours[i]);
        EXPECT_EQ(neighbours[i]->name(), expected[i].first);
        EXPECT_EQ(neighbours[i]->level(), expected[i].second) << expected[i].first;
        // Sinks are compared by pointer, so a second console sink of the same kind would not do:
        // it must be the window's own, followed by the relay to the pane.
        const std::vector<spdlog::sink_ptr> sinks{window->sinks().front(), console::neighbour_warnings()};
        EXPECT_EQ(neighbours[i]->sinks(), sinks) << expected[i].first;
    }
    // The relay's own level does the filtering. An INFO record of a neighbour reaches the console
    // through the first sink and stops at the second.
    EXPECT_EQ(console::neighbour_warnings()->level(), spdlog::level::warn);
}

// A record the lower layers make without a source location names its logger.
TEST(ConsoleLine, LowerLayerRecordNamesItsLogger) {
    // Keeps just the latest record, formatted as the console would have it.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1);
    sink->set_formatter(console::make_console_formatter());
    spdlog::logger j1939("j1939", sink);
    // Called as a method and not through a macro, so the record has no file and line, and the
    // logger's name takes their place.
    j1939.warn("Address 176 lost to a node with a lower NAME; cannot claim");
    const std::string line = sink->last_formatted().at(0);
    EXPECT_TRUE(
        std::regex_match(line, std::regex(R"(\[[0-9-]{10} [0-9:]{8}\] \[j1939\] \[WARNING\] Address 176 lost to a )"
                                          R"(node with a lower NAME; cannot claim\r?\n)")))
        << line;
}

// Removes what attach_log_file added, for the next test in this process.
void detach_log_file(const std::shared_ptr<RotatingFileSink>& file) {
    // A logger that kept the sink would go on writing to the file after its scratch directory is
    // gone. Erasing does nothing where the sink is not in the list.
    std::erase(console::window_logger()->sinks(), file);
    for (const auto& neighbour : console::neighbour_loggers()) {
        std::erase(neighbour->sinks(), file);
    }
}

// A fresh directory under the system's temporary directory, removed after.
class ScratchDir {
public:
    // The random number in the name keeps test processes that run side by side out of each other's
    // directory.
    ScratchDir()
        : _path(std::filesystem::temp_directory_path() /
                ("halvex-log-test-" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(_path);
    }
    ~ScratchDir() {
        // With an error code remove_all reports failure instead of throwing; an exception leaving
        // a destructor would end the process.
        std::error_code error;
        std::filesystem::remove_all(_path, error);
    }
    // A copy's destructor would delete the directory while the original still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Reads in binary, so that CR LF arrives as written. A file that cannot be opened gives an empty
// string.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(LogFile, HoldsTheConsoleLinesOfEveryLevel) {
    ScratchDir dir;
    CapturedStream console;
    auto logger = console_logger(console.file());
    // Both sinks receive the same records, so apart from the line ends the two texts must be
    // equal. The file is read back without a flush, which also requires each line to leave the
    // sink's buffer by itself.
    logger->sinks().push_back(std::make_shared<RotatingFileSink>(dir.path() / "logs"));
    HALVEX_LOG_DEBUG(logger, "CAN RX: {}", 7);
    HALVEX_LOG_INFO(logger, "CAN interface opened");
    HALVEX_LOG_CRITICAL(logger, "gone");
    const std::string written = file_text(dir.path() / "logs" / LOG_FILE_NAME);
    EXPECT_EQ(written, with_file_line_ends(console.text()));
    EXPECT_NE(written.find("] [DEBUG] CAN RX: 7" + EOL), std::string::npos) << written;
}

// Every line is "line NNN" plus the prefix, so sizes are the same for all.
TEST(LogFile, RotatesBeforeTheSizeIsPassedAndKeepsThreeOldFiles) {
    ScratchDir dir;
    // A line here takes about 60 bytes, so eight of them (480) fit and a ninth (540) must go to a
    // new file. A hundred lines are far more than the current file and three old ones can hold, so
    // the oldest lines are dropped.
    constexpr std::size_t MAX_BYTES = 500;
    auto file = std::make_shared<RotatingFileSink>(dir.path(), MAX_BYTES, 3);
    auto logger = std::make_shared<spdlog::logger>("rotation_test", file);
    logger->set_level(spdlog::level::debug);
    for (int i = 100; i < 200; ++i) {
        HALVEX_LOG_INFO(logger, "line {}", i);
    }
    EXPECT_FALSE(std::filesystem::exists(log_file_path(dir.path(), 4)));
    std::string kept;
    // Walks from the oldest file to the current one. The age is unsigned and would wrap below 0,
    // so the loop has no condition and leaves by the break at age 0.
    for (std::size_t age = 3;; --age) {
        const auto path = log_file_path(dir.path(), age);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const std::string text = file_text(path);
        EXPECT_LE(text.size(), MAX_BYTES) << path;
        const std::size_t line_size = text.find('\n') + 1;
        // An old file must have been too full for one more line: 480 + 60 is above 500. The
        // current file may hold less.
        if (age > 0) {
            EXPECT_GT(text.size() + line_size, MAX_BYTES) << path << " was rotated early";
        }
        kept += text;
        if (age == 0) {
            break;
        }
    }
    // Oldest to newest, no line lost between files, the newest line last.
    const std::regex numbered(R"(line (\d+))" + EOL);
    // Each number must follow the one before it, also across the border between two files. The
    // first one is left open, as it depends on how many old lines were dropped.
    std::vector<int> numbers;
    for (auto it = std::sregex_iterator(kept.begin(), kept.end(), numbered); it != std::sregex_iterator(); ++it) {
        numbers.push_back(std::stoi((*it)[1]));
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), 199);
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    }
}

TEST(LogFile, ContinuesAnExistingFileAndRotatesOnItsSize) {
    ScratchDir dir;
    // 450 characters and the newline make 451 bytes. The new line of some 67 bytes would bring
    // them to about 518, above the limit of 500, but only if the sink counts what the file held
    // before it was opened.
    std::ofstream(log_file_path(dir.path(), 0), std::ios::binary) << std::string(450, 'x') << '\n';
    auto logger =
        std::make_shared<spdlog::logger>("append_test", std::make_shared<RotatingFileSink>(dir.path(), 500, 3));
    HALVEX_LOG_INFO(logger, "after a restart");
    // Exactly the old 451 bytes: the new line went to the new file and nothing was added before
    // the rotation.
    EXPECT_EQ(file_text(log_file_path(dir.path(), 1)).size(), 451u);
    EXPECT_NE(file_text(log_file_path(dir.path(), 0)).find("after a restart"), std::string::npos);
}

// A rotation that cannot move the current file: the file starts again from
// empty instead of growing past its limit, and the console hears of it once.
// Root ignores a read-only directory, so that case runs only for other users.
TEST(LogFile, RotationThatCannotMoveTheFileKeepsItWithinTheLimit) {
    struct Case {
        const char* what;
        bool (*prepare)(const std::filesystem::path& dir);  // false: not possible here
    };
    const Case cases[] = {
        {"directories of someone else's in the way of every old file",
         [](const std::filesystem::path& dir) {
             // Each directory gets a file inside, because an empty directory can be removed as
             // easily as a plain file.
             for (std::size_t age = 1; age <= 3; ++age) {
                 std::filesystem::create_directories(log_file_path(dir, age));
                 std::ofstream(log_file_path(dir, age) / "theirs") << "x";
             }
             return true;
         }},
#ifndef _WIN32
        {"a read-only directory",
         [](const std::filesystem::path& dir) {
             // The log file is made while the directory still accepts new entries. Writing to an
             // existing file needs no write permission on its directory, but renaming it does, so
             // only the rotation fails.
             std::ofstream(log_file_path(dir, 0)) << "";
             std::filesystem::permissions(dir, std::filesystem::perms::owner_write,
                                          std::filesystem::perm_options::remove);
             return geteuid() != 0;
         }},
#endif
    };
    constexpr std::size_t MAX_BYTES = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        const auto dir = scratch.path() / "logs";
        std::filesystem::create_directories(dir);
        const bool possible = c.prepare(dir);
        CapturedStream warnings;
        auto logger = std::make_shared<spdlog::logger>(
            "unmovable_test", std::make_shared<RotatingFileSink>(dir, MAX_BYTES, 3, warnings.file()));
        // The size is checked after each line, since a file that passed the limit and was emptied
        // later would look fine at the end.
        for (int i = 100; possible && i < 200; ++i) {
            HALVEX_LOG_INFO(logger, "line {}", i);
            ASSERT_LE(std::filesystem::file_size(log_file_path(dir, 0)), MAX_BYTES) << "after line " << i;
        }
        // Gives the write permission back before the case is skipped or judged; without it the
        // scratch directory could not be emptied.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        if (!possible) {
            continue;
        }
        // The file keeps the platform's line ends (CR LF on Windows).
        EXPECT_NE(file_text(log_file_path(dir, 0)).find(std::string("line 199") + spdlog::details::os::default_eol),
                  std::string::npos);
        const std::string said = warnings.text();
        EXPECT_NE(said.find("could not be rotated"), std::string::npos) << said;
        // The first newline is also the last character, so the stream holds exactly one line,
        // although a hundred records called for several rotations.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one warning: " << said;
        // In the first case the directories must still stand under these names; in the second
        // nothing could be created there.
        for (std::size_t age = 1; age <= 3; ++age) {
            EXPECT_FALSE(std::filesystem::is_regular_file(log_file_path(dir, age))) << "an entry not ours was replaced";
        }
    }
}

// Root may write anywhere, so the cases use paths no one can open as asked.
// A log file that cannot be kept costs only the file, and says so once: the
// user who sends it to support must know that this session is not in it.
TEST(LogFile, AFileThatCannotBeWrittenIsSaidOnceAndCostsOnlyTheFile) {
    // One way for the file to fail: prepare sets it up in a scratch directory, and log_dir is the
    // sink's folder relative to that directory.
    struct Case {
        const char* what;
        void (*prepare)(const std::filesystem::path& scratch);
        const char* log_dir;
        const char* reason;  // as Linux words it
        // What usable() says after two failed records. Only the full disk expects true: there the
        // file opens and just the writes fail.
        bool stays_usable;
    };
    const Case cases[] = {
        // As when XDG_DATA_HOME names a file.
        {"a file where the directory should be",
         [](const std::filesystem::path& scratch) { std::ofstream(scratch / "plain") << "x"; }, "plain/logs",
         "Not a directory", false},
        {"a directory where the file should be",
         [](const std::filesystem::path& scratch) {
             std::filesystem::create_directories(scratch / "logs" / LOG_FILE_NAME);
         },
         "logs", "Is a directory", false},
#ifndef _WIN32
        {"a full disk",
         [](const std::filesystem::path& scratch) {
             std::filesystem::create_directories(scratch / "logs");
             // The link lets the sink open the device under the log file's own name.
             std::filesystem::create_symlink("/dev/full", scratch / "logs" / LOG_FILE_NAME);
         },
         "logs", "No space left on device", true},
        {"a read-only folder",
         [](const std::filesystem::path& scratch) {
             std::filesystem::create_directories(scratch / "logs");
             // The folder can still be entered and listed, but no file can be created in it.
             std::filesystem::permissions(scratch / "logs",
                                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         },
         "logs", "Permission denied", false},
#endif
    };
    for (const Case& c : cases) {
#ifndef _WIN32
        if (std::string(c.reason) == "Permission denied" && ::geteuid() == 0) {
            continue;  // root writes into a read-only folder
        }
#endif
        ScratchDir dir;
        c.prepare(dir.path());
        CapturedStream warnings;
        // Collects what the sink hands to its callback. The same text must also appear on the
        // warnings stream, with "halvex: " before it.
        std::vector<std::string> reports;
        auto file = std::make_shared<RotatingFileSink>(
            dir.path() / c.log_dir, LOG_FILE_MAX_BYTES, LOG_FILES_KEPT, warnings.file(),
            [&reports](const std::string& text) { reports.push_back(text); });
        auto other = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10);
        // The ring buffer comes after the file, so it shows that a record travels on past the sink
        // that failed.
        auto logger = std::make_shared<spdlog::logger>("unusable_test", spdlog::sinks_init_list{file, other});
        int errors = 0;
        logger->set_error_handler([&errors](const std::string&) { ++errors; });
        HALVEX_LOG_ERROR(logger, "first");
        HALVEX_LOG_INFO(logger, "second");
        EXPECT_EQ(errors, 0) << c.what;
        EXPECT_EQ(other->last_raw().size(), 2u) << c.what;
        EXPECT_EQ(file->usable(), c.stays_usable) << c.what;
        // Two records met the failure but only the first may report it. The assertion is fatal
        // because the lines below read the first report.
        ASSERT_EQ(reports.size(), 1u) << c.what;
        const std::string prefix =
            "The log file " + (dir.path() / c.log_dir / LOG_FILE_NAME).string() + " cannot be written: ";
        const std::string suffix = "; this session is not kept";
        // rfind with position 0 can match only at the very start, so this asks whether the report
        // begins with the prefix.
        EXPECT_EQ(reports[0].rfind(prefix, 0), 0u) << reports[0];
        EXPECT_TRUE(reports[0].ends_with(suffix)) << reports[0];
        // The system's wording is compared only outside Windows; everywhere some reason must stand
        // between the prefix and the suffix.
        EXPECT_GT(reports[0].size(), prefix.size() + suffix.size()) << "no reason: " << reports[0];
#ifndef _WIN32
        EXPECT_EQ(reports[0], prefix + c.reason + suffix) << c.what;
#endif
        EXPECT_EQ(warnings.text(), "halvex: " + reports[0] + "\n") << c.what;
        // Makes the folder removable again. The case with a plain file has no such folder, so the
        // error is ignored.
        std::error_code ignored;
        std::filesystem::permissions(dir.path() / "logs", std::filesystem::perms::owner_all, ignored);
    }
}

// A support session that asked for DEBUG and misspelt it must hear of it.
TEST(LogLevel, TheEnvironmentNamesTheLevelAndAnythingElseIsRefusedOnce) {
    struct Case {
        const char* value;
        spdlog::level::level_enum level;
        bool refused;
    };
    // Upper and lower case count the same and an empty value counts as unset. Anything that is not
    // exactly one of the names is refused and gives info: "debug " for its trailing blank, and
    // "warn" because the name is "warning".
    const Case cases[] = {
        {nullptr, spdlog::level::info, false},   {"", spdlog::level::info, false},
        {"debug", spdlog::level::debug, false},  {"DEBUG", spdlog::level::debug, false},
        {"Trace", spdlog::level::trace, false},  {"info", spdlog::level::info, false},
        {"warning", spdlog::level::warn, false}, {"error", spdlog::level::err, false},
        {"junk", spdlog::level::info, true},     {"debug ", spdlog::level::info, true},
        {"warn", spdlog::level::info, true},
    };
    for (const Case& c : cases) {
        // A null value leaves the variable unset, which is a different state from one set to an
        // empty string; both are covered.
        if (c.value == nullptr) {
            qunsetenv(console::LOG_LEVEL_VARIABLE);
        } else {
            qputenv(console::LOG_LEVEL_VARIABLE, c.value);
        }
        std::vector<std::string> warnings;
        EXPECT_EQ(
            console::log_level_from_environment([&warnings](const std::string& text) { warnings.push_back(text); }),
            c.level)
            << (c.value ? c.value : "(unset)");
        // Removed before the fatal assertion, which would otherwise leave the variable set for the
        // tests that follow.
        qunsetenv(console::LOG_LEVEL_VARIABLE);
        ASSERT_EQ(warnings.size(), c.refused ? 1U : 0U) << (c.value ? c.value : "(unset)");
        if (c.refused) {
            EXPECT_EQ(warnings[0], std::string("HALVEX_LOG_LEVEL=\"") + c.value +
                                       "\" names no log level (trace, debug, info, warning, error); using info");
        }
    }
}

// The window says it in its own log, so that the pane shows it.
TEST(ProgramLoggers, ALogLevelThatNamesNoLevelIsOneWarningOfTheWindow) {
    ScratchDir dir;
    auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(20);
    auto window = console::window_logger();
    // Added before the log file is attached, so that a warning raised during that call is caught
    // as well.
    window->sinks().push_back(records);
    qputenv(console::LOG_LEVEL_VARIABLE, "junk");
    const auto file = attach_log_file(dir.path() / "logs");
    qunsetenv(console::LOG_LEVEL_VARIABLE);
    // The warning may reach the logger only through the event loop, so events are run until it is
    // there. The deadline makes a missing warning fail after ten seconds instead of hanging the
    // test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (records->last_raw().empty() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const auto said = records->last_raw();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].level, spdlog::level::warn);
    // The payload is a view without a terminating null, so the string is built from its pointer
    // and size.
    EXPECT_EQ(std::string(said[0].payload.data(), said[0].payload.size()).rfind("HALVEX_LOG_LEVEL=\"junk\" names", 0),
              0u);
    // The refused value falls back to info.
    EXPECT_EQ(file->level(), spdlog::level::info);
    std::erase(window->sinks(), records);
    detach_log_file(file);
}

// At the default level the frames an exchange looks at stay on the console:
// on a busy bus they would push the failed session out of the file in a minute.
TEST(ProgramLoggers, TheLogFileLeavesOutDebugUnlessAsked) {
    for (const auto level : {spdlog::level::info, spdlog::level::debug}) {
        ScratchDir dir;
        auto window = console::window_logger();
        // The window's logger passes DEBUG in both rounds, so the level given to the file's sink
        // alone decides whether the frame is written.
        const auto file = attach_log_file(dir.path() / "logs", level);
        HALVEX_LOG_DEBUG(window, "CAN RX: CanMessage(timestamp=1.000000, pgn=0xf004, data=00)");
        HALVEX_LOG_INFO(window, "Configuration read successfully");
        file->flush();
        const std::string written = file_text(dir.path() / "logs" / LOG_FILE_NAME);
        EXPECT_NE(written.find("[INFO] Configuration read successfully"), std::string::npos) << written;
        // Compares two truths: the frame must be in the file exactly when the level is debug, so
        // one line serves both rounds.
        EXPECT_EQ(written.find("CAN RX:") != std::string::npos, level == spdlog::level::debug) << written;
        detach_log_file(file);
    }
}

// HALVEX_TRACE starts a trace of the host's bus and says where; a file that
// cannot be made costs the trace only.
TEST(ProgramTrace, TheEnvironmentNamesTheTraceFile) {
    ScratchDir dir;
    struct Case {
        std::filesystem::path file;
        bool traced;
        std::string said;
    };
    // In the second case the parent directory does not exist, so the file cannot be created. The
    // path and a closing quote are added to the expected text where it is compared.
    const Case cases[] = {
        {dir.path() / "trace.log", true, "[INFO] Tracing every CAN frame to '"},
        {dir.path() / "missing" / "trace.log", false, "[WARNING] No CAN trace: Cannot write the trace file '"},
    };
    for (const Case& c : cases) {
        CapturedStream console;
        auto logger = console_logger(console.file());
        qputenv(console::TRACE_VARIABLE, QByteArray::fromStdString(c.file.string()));
        console::trace_as_the_environment_asks(logger);
        qunsetenv(console::TRACE_VARIABLE);
        EXPECT_EQ(can::frame_trace() != nullptr, c.traced) << c.file;
        EXPECT_EQ(std::filesystem::exists(c.file), c.traced) << c.file;
        EXPECT_NE(console.text().find(c.said + c.file.string() + "'"), std::string::npos) << console.text();
        // The trace is shared by the process; left in place it would still be there in the next
        // round, where none is expected.
        can::set_frame_trace(nullptr);
    }
}

// The window's own log says it, once, so that the pane shows it; the program
// opens its file at start-up, before any record, so that it is said then.
TEST(ProgramLoggers, ALogFileThatCannotBeKeptIsOneWarningOfTheWindow) {
    ScratchDir dir;
#ifdef _WIN32
    // Windows has no XDG_DATA_HOME: a folder in the file's place will do.
    const std::filesystem::path log_dir = dir.path() / "logs";
    std::filesystem::create_directories(log_dir / LOG_FILE_NAME);
#else
    std::ofstream(dir.path() / "data") << "a file";
    // The variable names a plain file, so no directory can be created below it. It is needed only
    // while the default directory is worked out and is removed right after.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir.path() / "data").string()));
    const std::filesystem::path log_dir = default_log_directory();
    qunsetenv("XDG_DATA_HOME");
#endif
    auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(20);
    auto window = console::window_logger();
    window->sinks().push_back(records);
    const auto file = attach_log_file(log_dir);
    // Picks the warnings out of the ring buffer, which also receives the INFO record logged
    // further down.
    const auto warnings = [&records] {
        std::vector<std::string> texts;
        for (const auto& record : records->last_raw()) {
            if (record.level == spdlog::level::warn) {
                texts.emplace_back(record.payload.data(), record.payload.size());
            }
        }
        return texts;
    };
    // Waits as for the refused log level: events run until the warning arrives, at most ten
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (warnings().empty() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // A second record meets the same unusable file, and the events run once more, so that a
    // repeated warning would be counted below.
    HALVEX_LOG_INFO(window, "later");
    QCoreApplication::processEvents();
    const auto said = warnings();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("The log file " + (log_dir / LOG_FILE_NAME).string() + " cannot be written: ", 0), 0u)
        << said[0];
    EXPECT_TRUE(said[0].ends_with("; this session is not kept")) << said[0];
    std::erase(window->sinks(), records);
    detach_log_file(file);
}

#ifndef _WIN32
// A trace that cannot be written (a full disk) says so once on the program's
// logger, which the window's pane shows, and writes nothing more.
TEST(ProgramTrace, ATraceThatCannotBeWrittenSaysSoOnce) {
    CapturedStream console;
    auto logger = console_logger(console.file());
    qputenv(console::TRACE_VARIABLE, QByteArray("/dev/full"));
    console::trace_as_the_environment_asks(logger);
    qunsetenv(console::TRACE_VARIABLE);
    const auto trace = can::frame_trace();
    ASSERT_NE(trace, nullptr);
    // Several frames, so that a warning for each failed write would be noticed.
    for (int i = 0; i < 3; ++i) {
        trace->write(can::CanFrame{.id = 0x18EEFF80, .dlc = 1}, 1.0);
    }
    // Taken down before the checks, since a fatal assertion would otherwise leave it active for
    // later tests.
    can::set_frame_trace(nullptr);
    EXPECT_TRUE(trace->failed());
    const std::string said = console.text();
    const std::string warning = "[WARNING] The trace file '/dev/full' cannot be written: No space left on device";
    ASSERT_NE(said.find(warning), std::string::npos) << said;
    // The second search starts one character after the first hit and must find nothing, so the
    // warning stands there once.
    EXPECT_EQ(said.find(warning, said.find(warning) + 1), std::string::npos) << said;
}
#endif

// Support asks for the file: the stack's and the adapter's warnings must be in
// it, as the window's lines are, and their INFO too.
TEST(ProgramLoggers, LogFileTakesTheWindowAndEveryNeighbour) {
    ScratchDir dir;
    auto window = console::window_logger();
    // The count is compared with what was there before, so the check does not depend on how many
    // sinks the logger starts with.
    const std::size_t before = window->sinks().size();
    const auto file = attach_log_file(dir.path() / "logs");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(window->sinks().size(), before + 1);
    EXPECT_EQ(window->sinks().back(), file);
    HALVEX_LOG_WARNING(window, "to the file");
    const auto neighbours = console::neighbour_loggers();
    for (const auto& neighbour : neighbours) {
        EXPECT_EQ(neighbour->sinks().back(), file) << neighbour->name();
        neighbour->info("{} info", neighbour->name());
        neighbour->warn("{} warning", neighbour->name());
        // The access point's logger lets DEBUG through, so there the file's own level has to stop
        // it; the other two loggers stand at info and drop it themselves.
        neighbour->debug("{} debug", neighbour->name());
    }
    const std::string written = file_text(dir.path() / "logs" / LOG_FILE_NAME);
    EXPECT_NE(written.find("[WARNING] to the file"), std::string::npos) << written;
    for (const char* name : {"testpoint_can", "can", "j1939"}) {
        for (const char* level : {"INFO] ", "WARNING] "}) {
            // Gives for example "[can] [INFO] can": the logger's name in place of the source
            // location, then the start of the message. The opening bracket keeps "can" from
            // matching within "testpoint_can".
            const std::string line = std::string("[") + name + "] [" + level + name;
            EXPECT_NE(written.find(line), std::string::npos) << line << " in " << written;
        }
    }
    EXPECT_EQ(written.find(" debug"), std::string::npos) << written;
    detach_log_file(file);
}

}  // namespace
}  // namespace halvex::app
