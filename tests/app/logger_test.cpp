#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/logger.hpp"

namespace halvex::app {
namespace {

// Everything written to a temporary stream, read back.
class CapturedStream {
public:
    CapturedStream() : _file(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(_file); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    [[nodiscard]] std::FILE* file() const { return _file; }
    [[nodiscard]] std::string text() const {
        std::fflush(_file);
        std::rewind(_file);
        std::string content;
        for (int c = std::fgetc(_file); c != EOF; c = std::fgetc(_file)) {
            content += static_cast<char>(c);
        }
        return content;
    }

private:
    std::FILE* _file;
};

std::shared_ptr<spdlog::logger> console_logger(std::FILE* stream) {
    auto logger = std::make_shared<spdlog::logger>("console_test", std::make_shared<ConsoleSink>(stream));
    logger->set_level(spdlog::level::debug);
    return logger;
}

TEST(ConsoleLine, HasTimeFileLineLevelAndMessage) {
    CapturedStream stream;
    auto logger = console_logger(stream.file());
    const int line = __LINE__ + 1;
    HALVEX_LOG_INFO(logger, "CAN interface opened");
    const std::regex form(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[logger_test\.cpp:(\d+)\] \[INFO\] CAN interface opened\n)");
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
        EXPECT_NE(stream.text().find(std::string("] [") + c.name + "] message\n"), std::string::npos) << c.name;
    }
}

TEST(ConsoleLine, DebugRecordsAreNotCompiledOut) {
    CapturedStream stream;
    auto logger = console_logger(stream.file());
    HALVEX_LOG_DEBUG(logger, "CAN RX: {}", 7);
    EXPECT_NE(stream.text().find("[DEBUG] CAN RX: 7"), std::string::npos);
}

// /dev/full accepts the open and fails every write, like a console that is gone.
TEST(ConsoleSink, UnwritableConsoleDropsTheLineOnly) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    auto other = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10);
    auto logger = console_logger(full);
    logger->sinks().push_back(other);
    int errors = 0;
    logger->set_error_handler([&errors](const std::string&) { ++errors; });
    HALVEX_LOG_ERROR(logger, "first");
    HALVEX_LOG_INFO(logger, "second");
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(other->last_raw().size(), 2u);
    std::fclose(full);

    auto without_console = console_logger(nullptr);
    EXPECT_NO_THROW(HALVEX_LOG_INFO(without_console, "nowhere"));
}

TEST(ProgramLoggers, WindowAndAccessPointShareOnlyTheConsole) {
    auto window = window_logger();
    EXPECT_EQ(window->name(), WINDOW_LOGGER_NAME);
    EXPECT_EQ(window->level(), spdlog::level::debug);
    EXPECT_EQ(window, window_logger());
    auto access_point = spdlog::get(ACCESS_POINT_LOGGER_NAME);
    ASSERT_TRUE(access_point);
    EXPECT_EQ(access_point->level(), spdlog::level::debug);
    ASSERT_EQ(access_point->sinks().size(), 1u);
    ASSERT_EQ(window->sinks().size(), 1u);
    EXPECT_EQ(access_point->sinks().front(), window->sinks().front());
    EXPECT_NE(std::dynamic_pointer_cast<ConsoleSink>(window->sinks().front()), nullptr);
}

}  // namespace
}  // namespace halvex::app
