// The log file beside the console: the console's lines, written to
// <dir>/halvex.log, which rotates at a size limit into halvex.1.log ..
// halvex.N.log (the highest the oldest), so that the files never hold more
// than (N + 1) times the limit. Nothing reads them back.
//
// On Windows the program has no console, so this file is where its records
// survive the log pane.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/sinks/base_sink.h>

namespace halvex::app {

inline constexpr const char* LOG_FILE_NAME = "halvex.log";
inline constexpr std::size_t LOG_FILE_MAX_BYTES = std::size_t{1024} * 1024;
inline constexpr std::size_t LOG_FILES_KEPT = 3;

// The file of a given age: 0 is the current file, 1 the newest old one.
std::filesystem::path log_file_path(const std::filesystem::path& dir, std::size_t age);

// Opens at open() or at the first record. A directory that cannot be made or
// a file that cannot be opened switches the sink off for good; a write that
// fails loses that line only. A rotation that cannot move the current file
// empties it instead (one warning on warnings), and one that cannot even do
// that switches the sink off. Nothing raises, so the other sinks carry on.
//
// The first failure to open or write is said once, on warnings and to the
// failure report: "The log file … cannot be written: <reason>; this session
// is not kept". A user who sends the file to support must learn that it
// holds nothing of this session.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Called on the logging thread with the sink's lock held: it must only
    // hand the text on.
    using FailureReport = std::function<void(const std::string& text)>;

    explicit RotatingFileSink(std::filesystem::path dir, std::size_t max_bytes = LOG_FILE_MAX_BYTES,
                              std::size_t kept = LOG_FILES_KEPT, std::FILE* warnings = stderr,
                              FailureReport report = {});

    // Opens the file now rather than at the first record; false if it cannot.
    bool open();
    // False once opening has failed.
    [[nodiscard]] bool usable();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    bool _ensure_open();
    void _move_old_files();
    void _rotate();
    void _warn(const char* what) const;
    void _report_failure(const std::string& reason);
    [[nodiscard]] std::string _display_path() const;

    const std::filesystem::path _dir;
    const std::size_t _max_bytes;
    const std::size_t _kept;
    std::FILE* const _warnings;
    const FailureReport _report;
    std::ofstream _file;
    std::size_t _size = 0;
    bool _failed = false;
    bool _warned_restart = false;
    bool _reported = false;
};

// <per-user application data>/logs: ~/.local/share/halvex/logs on Linux,
// %LOCALAPPDATA%/halvex/logs on Windows. Empty when the system has none.
// Needs the application's name, so call it once QApplication exists.
std::filesystem::path default_log_directory();

// Beside it, the configurations read from controllers
// (console/configuration_archive.hpp): <per-user application data>/configurations.
std::filesystem::path default_configuration_directory();

// At DEBUG every frame looked at during an exchange is a line, and on a busy
// bus the files would hold less than a minute: INFO unless HALVEX_LOG_LEVEL
// asks for another level (console/logger.hpp).

// Gives the window's logger and its neighbours (the access point's, the
// lower layers') one rotating log file in dir, fed the console's lines at
// level and above, and returns it. Without a level HALVEX_LOG_LEVEL gives
// it; a value that names none is one WARNING of the window's logger (in the
// pane once the event loop runs) and INFO.
// Nothing happens for an empty dir; a dir that cannot be used costs the file
// only, said once as a WARNING of the window's logger (in the pane once the
// event loop runs) and on standard error. The file is opened at once, so
// that the user learns of it at start-up. Call before other threads log,
// with the application object made.
std::shared_ptr<RotatingFileSink> attach_log_file(const std::filesystem::path& dir,
                                                  std::optional<spdlog::level::level_enum> level = std::nullopt);

}  // namespace halvex::app
