/*
 * Sets up the program's spdlog loggers, the console sink they share and the line format, and reads
 * the log level from the environment. The first call for the window's logger configures everything
 * once: that logger gets a console sink, and the neighbours get the same sink plus a relay for
 * their warnings. Asking for the neighbours triggers that setup first, so their levels and sinks
 * are in place. A record then passes its logger's level, the sink's level and the formatter before
 * it is written as one line.
 */
#include "console/logger.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/console_text.hpp"
#include "core/diagnostics.hpp"
#include "core/standard_streams.hpp"

namespace halvex::console {

const char* level_display_name(spdlog::level::level_enum level) noexcept {
    switch (level) {
        case spdlog::level::trace:
            return "TRACE";
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARNING";
        case spdlog::level::err:
            return "ERROR";
        case spdlog::level::critical:
            return "CRITICAL";
        // Reached by spdlog's "off", which is a threshold rather than the level of a record.
        default:
            return "NOTSET";
    }
}

namespace {

// Serves both parsing and the warning text, so a level added here is accepted and listed at once.
// "critical" is not accepted.
constexpr std::pair<const char*, spdlog::level::level_enum> LOG_LEVEL_NAMES[] = {
    {"trace", spdlog::level::trace},  {"debug", spdlog::level::debug}, {"info", spdlog::level::info},
    {"warning", spdlog::level::warn}, {"error", spdlog::level::err},
};

}  // namespace

std::optional<spdlog::level::level_enum> log_level_named(std::string_view value) {
    std::string name(value);
    // The unsigned char parameter matters: std::tolower is undefined for negative values.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [spelling, level] : LOG_LEVEL_NAMES) {
        if (name == spelling) {
            return level;
        }
    }
    return std::nullopt;
}

spdlog::level::level_enum log_level_from_environment(const std::function<void(const std::string&)>& warn,
                                                     spdlog::level::level_enum fallback) {
    const char* value = std::getenv(LOG_LEVEL_VARIABLE);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    if (const auto level = log_level_named(value)) {
        return *level;
    }
    std::string accepted;
    std::string fallback_name;
    // The list comes out as "trace, debug, info, warning, error". The fallback's name is taken
    // from the same table, so it is filled only for a level listed there.
    for (const auto& [spelling, level] : LOG_LEVEL_NAMES) {
        accepted += (accepted.empty() ? "" : ", ") + std::string(spelling);
        if (level == fallback) {
            fallback_name = spelling;
        }
    }
    warn(
        fmt::format("{}=\"{}\" names no log level ({}); using {}", LOG_LEVEL_VARIABLE, value, accepted, fallback_name));
    return fallback;
}

void LevelNameFlag::format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) {
    const std::string_view name = level_display_name(msg.level);
    dest.append(name.data(), name.data() + name.size());
}

// spdlog clones a pattern formatter together with its custom flags, so each flag must be able to
// copy itself.
std::unique_ptr<spdlog::custom_flag_formatter> LevelNameFlag::clone() const {
    return spdlog::details::make_unique<LevelNameFlag>();
}

void SourceFlag::format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) {
    if (msg.source.empty()) {
        dest.append(msg.logger_name.begin(), msg.logger_name.end());
        return;
    }
    std::string_view file(msg.source.filename);
    // Both separators count, since the compiler may record paths in either style. For
    // "src/console/logger.cpp" the last one is at 11, so 12 characters go and "logger.cpp" stays;
    // a name without any is kept whole.
    if (const auto separator = file.find_last_of("/\\"); separator != std::string_view::npos) {
        file.remove_prefix(separator + 1);
    }
    dest.append(file.data(), file.data() + file.size());
    dest.push_back(':');
    fmt::format_to(std::back_inserter(dest), "{}", msg.source.line);
}

std::unique_ptr<spdlog::custom_flag_formatter> SourceFlag::clone() const {
    return spdlog::details::make_unique<SourceFlag>();
}

std::unique_ptr<spdlog::formatter> make_console_formatter(const std::string& eol) {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, eol);
    // The flags must be added before set_pattern, which compiles the pattern and looks up custom
    // flags as it does so.
    formatter->add_flag<LevelNameFlag>('*').add_flag<SourceFlag>('~').set_pattern("[%Y-%m-%d %H:%M:%S] [%~] [%*] %v");
    return formatter;
}

// "\n": on Windows the C library's text mode makes it CR LF on the standard
// streams, once.
ConsoleSink::ConsoleSink(std::FILE* stream) : _stream(stream) { set_formatter(make_console_formatter("\n")); }

// base_sink calls this with its mutex held, so records from all loggers sharing the sink come out
// one after another.
void ConsoleSink::sink_it_(const spdlog::details::log_msg& msg) {
    if (_stream == nullptr) {
        return;
    }
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // One write per line keeps lines whole; a failed write is dropped and the
    // error flag cleared so that later lines are tried again. A command
    // learns of it from the note.
    if (!write_stream_text(_stream, std::string_view(line.data(), line.size()))) {
        if (_stream == stdout || _stream == stderr) {
            // errno is read straight after the failed write, before another library call can
            // change it. Only the two standard streams are noted; a failure on another stream just
            // loses the line.
            note_standard_stream_failure(errno);
        }
        std::clearerr(_stream);
    }
}

void ConsoleSink::flush_() {
    // Clearing the flag here as well keeps a failed flush from marking the stream as broken for
    // later writes.
    if (_stream != nullptr && std::fflush(_stream) != 0) {
        std::clearerr(_stream);
    }
}

Logger::Logger(const std::string& name, std::FILE* console) {
    _logger = named_logger(name);
    _logger->set_level(spdlog::level::debug);
    _logger->sinks().push_back(std::make_shared<ConsoleSink>(console));
}

namespace {

// The lower layers' records at INFO (an address claimed) are worth keeping;
// their DEBUG chatter is not, unless the window's file asks for it.
std::shared_ptr<spdlog::logger> configure_loggers() {
    auto window = Logger(WINDOW_LOGGER_NAME).get_logger();
    // This is the sink Logger has just added, provided named_logger hands out a logger that has
    // none yet.
    const auto console = window->sinks().front();
    const auto warnings = neighbour_warnings();
    // The limit sits on the relay, not on the loggers: a neighbour's INFO record still reaches the
    // console but stops here.
    warnings->set_level(spdlog::level::warn);
    auto access_point = named_logger(ACCESS_POINT_LOGGER_NAME);
    access_point->set_level(spdlog::level::debug);
    // Assigning replaces whatever sinks the logger had, so no line is printed twice through an
    // earlier one.
    access_point->sinks() = {console, warnings};
    for (const char* name : {CAN_DIAGNOSTICS, J1939_DIAGNOSTICS}) {
        auto lower = diagnostics_logger(name);
        lower->set_level(spdlog::level::info);
        lower->sinks() = {console, warnings};
    }
    return window;
}

}  // namespace

std::shared_ptr<spdlog::logger> window_logger() {
    // Initialisation of a local static runs once, even if several threads make the first call
    // together.
    static const std::shared_ptr<spdlog::logger> logger = configure_loggers();
    return logger;
}

std::vector<std::shared_ptr<spdlog::logger>> neighbour_loggers() {
    (void)window_logger();
    return {spdlog::get(ACCESS_POINT_LOGGER_NAME), diagnostics_logger(CAN_DIAGNOSTICS),
            diagnostics_logger(J1939_DIAGNOSTICS)};
}

std::shared_ptr<spdlog::sinks::dist_sink_mt> neighbour_warnings() {
    // Starts without sinks, so until one is added the warnings reach only the console.
    static const auto relay = std::make_shared<spdlog::sinks::dist_sink_mt>();
    return relay;
}

}  // namespace halvex::console
