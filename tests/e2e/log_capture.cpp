/*
 * Attaches a recording sink to a named logger and answers queries on what it stored. The queries
 * here take a fresh copy of the lines and look from index _mark on, so mark() hides earlier lines
 * without deleting them.
 */
#include "e2e/log_capture.hpp"

#include <algorithm>

#include "console/logger.hpp"

namespace halvex::app::test {

LogCapture::LogCapture(const std::string& logger_name) : _sink(std::make_shared<LogCaptureSink>()) {
    console::window_logger();
    _logger = spdlog::get(logger_name);
    // spdlog::get returns null for a name that is not registered; the capture then stays empty and
    // the destructor has nothing to detach.
    if (_logger) {
        _logger->sinks().push_back(_sink);
    }
}

LogCapture::~LogCapture() {
    if (_logger) {
        auto& sinks = _logger->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), _sink), sinks.end());
    }
}

std::vector<std::string> LogCapture::shown_texts() const {
    std::vector<std::string> texts;
    const auto all = lines();
    for (std::size_t i = _mark; i < all.size(); ++i) {
        if (all[i].level >= spdlog::level::info) {
            texts.push_back(all[i].text);
        }
    }
    return texts;
}

std::size_t LogCapture::count(const std::string& text) const {
    const auto all = lines();
    return static_cast<std::size_t>(
        std::count_if(all.begin() + static_cast<std::ptrdiff_t>(std::min(_mark, all.size())), all.end(),
                      [&](const LogLine& line) { return line.text == text; }));
}

std::vector<LogLine> LogCapture::starting_with(const std::string& prefix) const {
    std::vector<LogLine> found;
    const auto all = lines();
    for (std::size_t i = _mark; i < all.size(); ++i) {
        // With position 0, rfind can match only at the start, so it does not search the rest of
        // the text.
        if (all[i].text.rfind(prefix, 0) == 0) {
            found.push_back(all[i]);
        }
    }
    return found;
}

void LogCapture::mark() { _mark = lines().size(); }

}  // namespace halvex::app::test
