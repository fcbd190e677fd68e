// Named loggers of the program and the console sink they share. Records are
// made through the HALVEX_LOG_* macros so that each carries the base name of
// its source file and its line.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include "core/log.hpp"

namespace halvex::console {

inline constexpr const char* WINDOW_LOGGER_NAME = "config_window";
inline constexpr const char* ACCESS_POINT_LOGGER_NAME = "testpoint_can";

// The level as the user reads it: DEBUG, INFO, WARNING, ERROR, CRITICAL.
const char* level_display_name(spdlog::level::level_enum level) noexcept;

// The environment variable that lets a support session ask for more (or
// less): the window's log file, halvexctl's standard error.
inline constexpr const char* LOG_LEVEL_VARIABLE = "HALVEX_LOG_LEVEL";

// The level a value names: "trace", "debug", "info", "warning" or "error", in
// any case; none for anything else.
[[nodiscard]] std::optional<spdlog::level::level_enum> log_level_named(std::string_view value);

// The level HALVEX_LOG_LEVEL asks for; fallback when it is unset or empty.
// A value that names no level also gets fallback, after one warning handed
// to warn that names the accepted levels: a support session that asked for
// DEBUG and misspelt it must not silently get less.
[[nodiscard]] spdlog::level::level_enum log_level_from_environment(
    const std::function<void(const std::string&)>& warn, spdlog::level::level_enum fallback = spdlog::level::info);

// Pattern flag %* giving level_display_name.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm& time, spdlog::memory_buf_t& dest) override;
    [[nodiscard]] std::unique_ptr<custom_flag_formatter> clone() const override;
};

// Pattern flag %~: where the record was made, as the base name of the source
// file and the line ("config_window.cpp:120"); for a record made without
// them (the lower layers' diagnostics) the logger's name ("j1939").
class SourceFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm& time, spdlog::memory_buf_t& dest) override;
    [[nodiscard]] std::unique_ptr<custom_flag_formatter> clone() const override;
};

// [2026-01-31 14:05:09] [config_window.cpp:120] [INFO] message, each line
// ended with eol.
std::unique_ptr<spdlog::formatter> make_console_formatter(const std::string& eol = spdlog::details::os::default_eol);

// Writes each record as one whole line. A stream that cannot be written (no
// console, closed, full) loses the line and nothing else: no exception, no
// message elsewhere.
class ConsoleSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit ConsoleSink(std::FILE* stream = stdout);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    std::FILE* _stream;
};

// Obtains the logger of the given name, sets it to DEBUG and gives it one
// console sink. spdlog loggers have no parents, so nothing propagates.
class Logger {
public:
    explicit Logger(const std::string& name, std::FILE* console = stdout);
    [[nodiscard]] std::shared_ptr<spdlog::logger> get_logger() const { return _logger; }

private:
    std::shared_ptr<spdlog::logger> _logger;
};

// The logger of the window's module, configured on first use together with
// its neighbours: the access point's logger and the lower layers' ("can",
// "j1939"), which share its console sink, at DEBUG for the access point and
// INFO for the lower layers. The entry point calls it before anything else
// so that all exist from the start, before any other thread logs.
std::shared_ptr<spdlog::logger> window_logger();

// The neighbours of the window's logger, configured by window_logger(): what
// the program keeps (the log file) it keeps of them as well, and their
// warnings reach the log pane.
std::vector<std::shared_ptr<spdlog::logger>> neighbour_loggers();

// The neighbours' warnings and above, handed to each sink added here (the
// log pane's, while it exists). Safe to change while other threads log.
std::shared_ptr<spdlog::sinks::dist_sink_mt> neighbour_warnings();

}  // namespace halvex::console
