#include "app/log/log_file.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>

#include "app/platform/native_path.hpp"
#include "console/configuration_archive.hpp"
#include "console/logger.hpp"
#include "threads/thread_mailbox.hpp"

namespace halvex::app {

namespace {

std::string system_reason(int error_number) {
    return error_number != 0 ? std::generic_category().message(error_number) : std::string("unknown error");
}

}  // namespace

std::filesystem::path log_file_path(const std::filesystem::path& dir, std::size_t age) {
    if (age == 0) {
        return dir / LOG_FILE_NAME;
    }
    return dir / ("halvex." + std::to_string(age) + ".log");
}

RotatingFileSink::RotatingFileSink(std::filesystem::path dir, std::size_t max_bytes, std::size_t kept,
                                   std::FILE* warnings, FailureReport report)
    : _dir(std::move(dir)), _max_bytes(max_bytes), _kept(kept), _warnings(warnings), _report(std::move(report)) {
    set_formatter(console::make_console_formatter());
}

bool RotatingFileSink::open() {
    std::scoped_lock lock(mutex_);
    return _ensure_open();
}

bool RotatingFileSink::usable() {
    std::scoped_lock lock(mutex_);
    return !_failed;
}

bool RotatingFileSink::_ensure_open() {
    if (_failed || _file.is_open()) {
        return !_failed;
    }
    std::error_code error;
    std::filesystem::create_directories(_dir, error);
    const auto path = log_file_path(_dir, 0);
    errno = 0;
    _file.open(path, std::ios::binary | std::ios::app);
    if (!_file) {
        const int open_errno = errno;
        _failed = true;
        // The folder's own failure says more ("Not a directory" for a file in its way).
        _report_failure(error ? error.message() : system_reason(open_errno));
        return false;
    }
    const auto size = std::filesystem::file_size(path, error);
    _size = error ? 0 : static_cast<std::size_t>(size);
    return true;
}

// Oldest first, so that no rename lands on a file still to be moved. Only
// regular files are moved: anything else of that name is not ours. A rename
// that fails leaves that file where it is.
void RotatingFileSink::_move_old_files() {
    std::error_code error;
    if (std::filesystem::is_regular_file(log_file_path(_dir, _kept), error)) {
        std::filesystem::remove(log_file_path(_dir, _kept), error);
    }
    for (std::size_t age = _kept; age > 0; --age) {
        const auto older = log_file_path(_dir, age - 1);
        if (std::filesystem::is_regular_file(older, error)) {
            std::filesystem::rename(older, log_file_path(_dir, age), error);
        }
    }
}

// A current file that could not be moved (a read-only directory, something
// in the way of halvex.1.log, a viewer holding it open on Windows) starts
// again from empty, so that the file never passes its limit; if even that
// fails, the file is given up.
void RotatingFileSink::_rotate() {
    _file.close();
    _move_old_files();
    std::error_code error;
    const auto current = log_file_path(_dir, 0);
    if (std::filesystem::exists(current, error)) {
        _file.open(current, std::ios::binary | std::ios::trunc);
        if (!_file) {
            _failed = true;
            _report_failure("it could not be rotated or emptied");
            return;
        }
        _size = 0;
        if (!_warned_restart) {
            _warned_restart = true;
            _warn("could not be rotated; it starts again from empty at its limit");
        }
        return;
    }
    _ensure_open();
}

std::string RotatingFileSink::_display_path() const {
    try {
        return log_file_path(_dir, 0).string();
    } catch (...) {
        // A name the console's code page cannot show: the file's own name must do.
        return LOG_FILE_NAME;
    }
}

void RotatingFileSink::_warn(const char* what) const {
    if (_warnings == nullptr) {
        return;
    }
    std::fprintf(_warnings, "halvex: the log file %s %s.\n", _display_path().c_str(), what);
    std::fflush(_warnings);
}

// Once: a full disk fails every line after the first as well.
void RotatingFileSink::_report_failure(const std::string& reason) {
    if (std::exchange(_reported, true)) {
        return;
    }
    const std::string text =
        "The log file " + _display_path() + " cannot be written: " + reason + "; this session is not kept";
    if (_warnings != nullptr) {
        std::fprintf(_warnings, "halvex: %s\n", text.c_str());
        std::fflush(_warnings);
    }
    if (_report) {
        _report(text);
    }
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    if (!_ensure_open()) {
        return;
    }
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    if (_size > 0 && _size + line.size() > _max_bytes) {
        _rotate();
        if (!_file.is_open()) {
            return;
        }
    }
    errno = 0;
    _file.write(line.data(), static_cast<std::streamsize>(line.size()));
    _file.flush();
    if (_file) {
        _size += line.size();
    } else {
        _report_failure(system_reason(errno));
        _file.clear();  // a full disk loses this line; the next one is tried again
    }
}

void RotatingFileSink::flush_() {
    if (_file.is_open()) {
        _file.flush();
        _file.clear();
    }
}

std::filesystem::path default_log_directory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return base.isEmpty() ? std::filesystem::path() : native_path(base) / "logs";
}

std::filesystem::path default_configuration_directory() {
    const std::filesystem::path logs = default_log_directory();
    return logs.empty() ? logs : logs.parent_path() / console::KEPT_CONFIGURATIONS_FOLDER;
}

namespace {

// The failing sink holds its lock: the warning is made later, on the GUI
// thread, where it reaches the pane once the window is built.
RotatingFileSink::FailureReport warning_in_the_log() {
    QPointer<threads::ThreadMailbox> mailbox;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // A child of the application object, so it lives on the GUI thread.
        mailbox = new threads::ThreadMailbox(application);
    }
    return [mailbox](const std::string& text) {
        if (mailbox) {
            mailbox->post([text] { HALVEX_LOG_WARNING(console::window_logger(), "{}", text); });
        }
    };
}

}  // namespace

std::shared_ptr<RotatingFileSink> attach_log_file(const std::filesystem::path& dir,
                                                  std::optional<spdlog::level::level_enum> asked_level) {
    const auto warn = warning_in_the_log();
    const auto level = asked_level ? *asked_level : console::log_level_from_environment(warn);
    if (dir.empty()) {
        return nullptr;
    }
    auto file = std::make_shared<RotatingFileSink>(dir, LOG_FILE_MAX_BYTES, LOG_FILES_KEPT, stderr, warn);
    file->set_level(level);
    console::window_logger()->sinks().push_back(file);
    for (const auto& neighbour : console::neighbour_loggers()) {
        neighbour->sinks().push_back(file);
        // A support session's DEBUG takes in the lower layers' too.
        if (level < neighbour->level()) {
            neighbour->set_level(level);
        }
    }
    (void)file->open();
    return file;
}

}  // namespace halvex::app
