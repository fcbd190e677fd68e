// Records what the window's logger writes, for tests that read the log as the
// user does.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

namespace halvex::app::test {

struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
};

class LogCaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    [[nodiscard]] std::vector<LogLine> lines() {
        std::scoped_lock guard(mutex_);
        return _lines;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        _lines.push_back({msg.level, std::string(msg.payload.begin(), msg.payload.end())});
    }
    void flush_() override {}

private:
    std::vector<LogLine> _lines;
};

// Attached to the named logger for its lifetime.
class LogCapture {
public:
    explicit LogCapture(const std::string& logger_name);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] std::vector<LogLine> lines() const { return _sink->lines(); }
    // The texts at INFO and above, the ones the log pane shows, in order.
    [[nodiscard]] std::vector<std::string> shown_texts() const;
    [[nodiscard]] std::size_t count(const std::string& text) const;
    [[nodiscard]] bool contains(const std::string& text) const { return count(text) > 0; }
    // Lines that start with prefix.
    [[nodiscard]] std::vector<LogLine> starting_with(const std::string& prefix) const;
    // Forgets what was recorded so far.
    void mark();

private:
    std::shared_ptr<spdlog::logger> _logger;
    std::shared_ptr<LogCaptureSink> _sink;
    std::size_t _mark = 0;
};

}  // namespace halvex::app::test
