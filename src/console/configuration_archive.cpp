/*
 * Keeps each configuration read as a new YAML file named by its UTC time, and deletes the oldest
 * such files beyond a bound. Writing tries one name after another until a file can be created
 * exclusively, and only then looks for files to drop, recognising them by name alone. The function
 * that makes names and the one that checks them must therefore change together: a file whose name
 * fails the check is neither counted nor deleted. The keeper callback turns a KeepError into a log
 * line.
 */
#include "console/configuration_archive.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/log.hpp"
#include "protocol/config_file/config_file.hpp"
#include "protocol/config_file/config_file_comments.hpp"

namespace halvex::console {
namespace {

constexpr std::string_view SUFFIX = ".yaml";
// "20270104T105717.123Z": the part of a name that says when.
constexpr std::size_t TIME_LENGTH = 20;
// Reads within one millisecond are rare; past this many the folder is not ours
// to fill.
constexpr unsigned MAX_ATTEMPTS = 100;

QString utc_text(std::chrono::system_clock::time_point at, const QString& format) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(format);
}

// The file's name when it is plain ASCII, as every name of ours is; empty
// otherwise (a name the ANSI code page cannot hold would throw on Windows).
std::string ascii_file_name(const std::filesystem::path& path) {
    const std::filesystem::path file_name = path.filename();
    std::string name;
    for (const auto c : file_name.native()) {
        // Where char is signed, bytes above 0x7f are negative and fail the first test, so UTF-8
        // names are refused on those platforms too.
        if (c < 0x20 || c > 0x7e) {
            return {};
        }
        name.push_back(static_cast<char>(c));
    }
    return name;
}

bool all_digits(std::string_view text) {
    // Empty text is refused, so "-id" without a number does not pass. The unsigned char matters
    // because std::isdigit is undefined for negative values.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string file_text(const protocol::MsgConfig& config, const ReadOrigin& origin) {
    std::string header = "# Read from the controller on " +
                         utc_text(origin.read_at, QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")).toStdString();
    if (origin.identity_number) {
        header += ", identity number " + std::to_string(*origin.identity_number);
    }
    return header + "\n" + protocol::write_config_file(config, protocol::setting_comments(config));
}

// Converts from the native form, wide on Windows and taken as UTF-8 elsewhere, so no path passes
// through the ANSI code page.
QString qt_path(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QString::fromStdString(path.native());
#endif
}

std::string shown(const std::filesystem::path& path) { return qt_path(path).toStdString(); }

}  // namespace

std::string kept_configuration_name(const ReadOrigin& origin, unsigned attempt) {
    std::string name = utc_text(origin.read_at, QStringLiteral("yyyyMMddTHHmmss.zzzZ")).toStdString();
    if (origin.identity_number) {
        name += "-id" + std::to_string(*origin.identity_number);
    }
    // The first attempt adds nothing and attempt 1 adds "-2", giving for example
    // 20270104T105717.123Z-id62629-2.yaml.
    if (attempt > 0) {
        name += "-" + std::to_string(attempt + 1);
    }
    return name + std::string(SUFFIX);
}

bool is_kept_configuration_name(std::string_view name) {
    // The shortest name is 20 + 5 = 25 characters. Checking this first keeps the suffix arithmetic
    // and the fixed indexes below in range.
    if (name.size() < TIME_LENGTH + SUFFIX.size() || name.substr(name.size() - SUFFIX.size()) != SUFFIX) {
        return false;
    }
    const std::string_view time = name.substr(0, TIME_LENGTH);
    // Date digits sit at 0 to 7, time digits at 9 to 14 and milliseconds at 16 to 18. Only the
    // shape is checked, not whether such a date exists.
    if (!all_digits(time.substr(0, 8)) || time[8] != 'T' || !all_digits(time.substr(9, 6)) || time[15] != '.' ||
        !all_digits(time.substr(16, 3)) || time[19] != 'Z') {
        return false;
    }
    std::string_view rest = name.substr(TIME_LENGTH, name.size() - TIME_LENGTH - SUFFIX.size());
    if (rest.substr(0, 3) == "-id") {
        rest.remove_prefix(3);
        // Without a further '-', find gives npos and min cuts it to the whole rest. With "62629-2"
        // it gives 5, leaving "-2" for the attempt check at the end.
        const std::size_t digits = std::min(rest.find('-'), rest.size());
        if (!all_digits(rest.substr(0, digits))) {
            return false;
        }
        rest.remove_prefix(digits);
    }
    return rest.empty() || (rest[0] == '-' && all_digits(rest.substr(1)));
}

// A bound of zero becomes one; otherwise keep would delete the very file it had just written.
ConfigurationArchive::ConfigurationArchive(std::filesystem::path directory, std::size_t max_files)
    : _directory(std::move(directory)), _max_files(std::max<std::size_t>(max_files, 1)) {}

std::filesystem::path ConfigurationArchive::keep(const protocol::MsgConfig& config, const ReadOrigin& origin) const {
    if (!QDir().mkpath(qt_path(_directory))) {
        throw KeepError("cannot make the folder " + shown(_directory));
    }
    const std::string text = file_text(config, origin);
    for (unsigned attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        std::filesystem::path path = _directory / kept_configuration_name(origin, attempt);
        QFile file(qt_path(path));
        // NewOnly creates exclusively: a name taken (or a link planted under
        // it) is never written through.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // The name is taken, so the next attempt may succeed. If no such file exists the
            // trouble lies elsewhere, and another name would not help.
            if (file.exists()) {
                continue;
            }
            throw KeepError("cannot write " + shown(path) + ": " + file.errorString().toStdString());
        }
        const auto written = file.write(text.data(), static_cast<qint64>(text.size()));
        // QFile buffers what it is given, so a full disk may show only at the flush.
        const bool flushed = file.flush();
        if (written != static_cast<qint64>(text.size()) || !flushed) {
            // Fetched before close and remove, which can reset the file's error.
            const std::string reason = file.errorString().toStdString();
            file.close();
            file.remove();  // a half-written file would be refused when put back
            throw KeepError("cannot write " + shown(path) + ": " + reason);
        }
        file.close();
        // Old files go only once the new one is written, so a failed write costs no earlier
        // configuration.
        _drop_oldest();
        return path;
    }
    throw KeepError("cannot write into " + shown(_directory) + ": every name for this moment is taken");
}

void ConfigurationArchive::_drop_oldest() const {
    std::vector<std::filesystem::path> kept;
    std::error_code error;
    // A folder that cannot be opened for listing gives an empty range, and nothing is deleted.
    for (const auto& entry : std::filesystem::directory_iterator(_directory, error)) {
        std::error_code type_error;
        if (entry.is_regular_file(type_error) && is_kept_configuration_name(ascii_file_name(entry.path()))) {
            kept.push_back(entry.path());
        }
    }
    if (kept.size() <= _max_files) {
        return;
    }
    // Names begin with the time of the read, so their order is the reads' order.
    std::sort(kept.begin(), kept.end());
    // With 1002 files and a bound of 1000, indexes 0 and 1 are removed. A file that cannot be
    // removed is skipped without an error and is counted again at the next keep.
    for (std::size_t i = 0; i + _max_files < kept.size(); ++i) {
        std::filesystem::remove(kept[i], error);
    }
}

protocol::ReadKeeper configuration_keeper(std::shared_ptr<spdlog::logger> logger, ConfigurationArchive archive) {
    // The flag lives in the closure, hence mutable; a copy of the callback carries its own flag.
    return [logger = std::move(logger), archive = std::move(archive), failure_told = false](
               const protocol::MsgConfig& record, std::optional<std::uint32_t> identity_number) mutable {
        try {
            const std::filesystem::path path =
                archive.keep(record, {std::chrono::system_clock::now(), identity_number});
            HALVEX_LOG_INFO(logger, "Configuration kept in {}", shown(path));
        } catch (const KeepError& error) {
            // exchange returns the old value, so only the first failure is logged. A later success
            // does not reset it.
            if (!std::exchange(failure_told, true)) {
                HALVEX_LOG_WARNING(logger, "The configurations read are not kept: {}", error.what());
            }
        }
    };
}

std::filesystem::path default_configuration_directory(std::string_view data_name) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        return {};
    }
    // data_name goes in with its length because a view need not end in a null; the folder constant
    // is a literal, so its pointer is enough.
    const QString folder = base + QLatin1Char('/') + QString::fromUtf8(data_name.data(), qsizetype(data_name.size())) +
                           QLatin1Char('/') + QString::fromUtf8(KEPT_CONFIGURATIONS_FOLDER.data());
#ifdef _WIN32
    return std::filesystem::path(QDir::toNativeSeparators(folder).toStdWString());
#else
    return std::filesystem::path(folder.toStdString());
#endif
}

}  // namespace halvex::console
