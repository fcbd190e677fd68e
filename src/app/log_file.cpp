#include "app/log_file.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include <QStandardPaths>

#include "app/native_path.hpp"
#include "console/logger.hpp"

namespace halvex::app {

std::filesystem::path log_file_path(const std::filesystem::path& dir, std::size_t age) {
    if (age == 0) {
        return dir / LOG_FILE_NAME;
    }
    return dir / ("halvex." + std::to_string(age) + ".log");
}

RotatingFileSink::RotatingFileSink(std::filesystem::path dir, std::size_t max_bytes, std::size_t kept,
                                   std::FILE* warnings)
    : _dir(std::move(dir)), _max_bytes(max_bytes), _kept(kept), _warnings(warnings) {
    set_formatter(make_console_formatter());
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
    _file.open(path, std::ios::binary | std::ios::app);
    if (!_file) {
        _failed = true;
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
            _warn("could not be rotated or emptied; no more lines are written to it");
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

void RotatingFileSink::_warn(const char* what) const {
    if (_warnings == nullptr) {
        return;
    }
    std::string path = LOG_FILE_NAME;
    try {
        path = log_file_path(_dir, 0).string();
    } catch (...) {
        // A name the console's code page cannot show: the file's own name must do.
    }
    std::fprintf(_warnings, "halvex: the log file %s %s.\n", path.c_str(), what);
    std::fflush(_warnings);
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
    _file.write(line.data(), static_cast<std::streamsize>(line.size()));
    _file.flush();
    if (_file) {
        _size += line.size();
    } else {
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

spdlog::level::level_enum log_file_level(const char* value) {
    if (value == nullptr) {
        return spdlog::level::info;
    }
    std::string name(value);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::pair<const char*, spdlog::level::level_enum> levels[] = {
        {"trace", spdlog::level::trace},  {"debug", spdlog::level::debug}, {"info", spdlog::level::info},
        {"warning", spdlog::level::warn}, {"error", spdlog::level::err},
    };
    for (const auto& [spelling, level] : levels) {
        if (name == spelling) {
            return level;
        }
    }
    return spdlog::level::info;
}

std::shared_ptr<RotatingFileSink> attach_log_file(const std::filesystem::path& dir, spdlog::level::level_enum level) {
    if (dir.empty()) {
        return nullptr;
    }
    auto file = std::make_shared<RotatingFileSink>(dir);
    file->set_level(level);
    window_logger()->sinks().push_back(file);
    for (const auto& neighbour : neighbour_loggers()) {
        neighbour->sinks().push_back(file);
        // A support session's DEBUG takes in the lower layers' too.
        if (level < neighbour->level()) {
            neighbour->set_level(level);
        }
    }
    return file;
}

}  // namespace halvex::app
