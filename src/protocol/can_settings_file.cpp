/*
 * Finds, reads and parses the optional CAN settings file, then picks one system's entry out of it.
 * The search tries the directories in order; a file passes from bounded reading to YAML parsing,
 * and a failure at either stage means moving on to the next candidate instead of an exception. The
 * shape of the content is judged later, in settings_for_system(), and there a wrong shape does
 * throw. Reading has a POSIX and a Windows form, which share the chunk loop and its size limit.
 */
#include "protocol/can_settings_file.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/diagnostics.hpp"
#include "core/errors.hpp"
#include "core/program_dir.hpp"

namespace halvex::protocol {

// Completes the type that the header just declares. Creating it and reaching its node need the
// full definition, so that code has to stay in this file.
struct CanSettings::Content {
    YAML::Node node;
};

namespace {

constexpr std::size_t READ_CHUNK_BYTES = 4096;
constexpr const char* SETTINGS_SUBDIRECTORY = "halvex";

#ifdef _WIN32
// A path built from a plain std::string would be taken in the system's code page on Windows;
// char8_t text is taken as UTF-8.
std::filesystem::path utf8_path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// UTF-8, whatever the system's code page: a user name such as Jürgen is in
// %APPDATA%.
std::string environment_text(const char* name) {
    const std::wstring wide_name(name, name + std::strlen(name));
    const wchar_t* value = _wgetenv(wide_name.c_str());
    if (value == nullptr) {
        return {};
    }
    const std::u8string utf8 = std::filesystem::path(value).u8string();
    return {utf8.begin(), utf8.end()};
}
#else
std::string environment_text(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}
#endif

// UTF-8 whatever the system's code page: path::string() may throw on Windows
// for characters outside it.
std::string display_name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return {reinterpret_cast<const char*>(name.data()), name.size()};
}

void warn_unreadable(const std::filesystem::path& path, const std::string& reason) {
    diagnostics_logger(CAN_DIAGNOSTICS)->warn("CAN settings file '{}' ignored: {}.", display_name(path), reason);
}

// Reads at most one byte more than the limit, so that a file that grew past
// it after the size check is still refused.
template <typename ReadSome>
std::optional<std::string> read_bounded(const std::filesystem::path& path, ReadSome&& read_some) {
    std::string text;
    std::array<char, READ_CHUNK_BYTES> chunk{};
    for (;;) {
        const long got = read_some(chunk.data(), chunk.size());
        if (got < 0) {
            warn_unreadable(path, "it cannot be read");
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk.data(), static_cast<std::size_t>(got));
        // Checked after appending: a text of exactly 1 MiB passes, and the text can exceed the
        // limit by at most one chunk before it is dropped.
        if (text.size() > MAX_SETTINGS_FILE_BYTES) {
            warn_unreadable(path, "it is larger than 1 MiB");
            return std::nullopt;
        }
    }
}

#ifndef _WIN32

// Closes the descriptor on every way out of read_regular_file(). Copying is deleted because two
// owners would close the same number twice, and by then it might belong to another open file.
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return _fd; }

private:
    int _fd;
};

// O_NONBLOCK: opening a FIFO would otherwise wait for a writer for good.
std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        // Saved at once, since later calls may overwrite errno. ENOENT and ENOTDIR both mean that
        // there is no such file, the normal case for an optional one, so they pass without a
        // warning.
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            warn_unreadable(path, std::system_category().message(error));
        }
        return std::nullopt;
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file examined is the one read below
    // even if the path is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        warn_unreadable(path, "it is not a regular file");
        return std::nullopt;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > MAX_SETTINGS_FILE_BYTES) {
        warn_unreadable(path, "it is larger than 1 MiB");
        return std::nullopt;
    }
    return read_bounded(path, [&](char* buffer, std::size_t size) -> long {
        // A read interrupted by a signal before it got data is repeated; other failures go back as
        // a negative number.
        for (;;) {
            const ssize_t got = ::read(file.get(), buffer, size);
            if (got >= 0 || errno != EINTR) {
                return static_cast<long>(got);
            }
        }
    });
}

#else

std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(status)) {
        warn_unreadable(path, "it is not a regular file");
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > MAX_SETTINGS_FILE_BYTES) {
        warn_unreadable(path, error ? error.message() : std::string("it is larger than 1 MiB"));
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        warn_unreadable(path, "it cannot be opened");
        return std::nullopt;
    }
    return read_bounded(path, [&](char* buffer, std::size_t size) -> long {
        file.read(buffer, static_cast<std::streamsize>(size));
        // The last chunk comes up short and sets the fail bit, yet gcount() still counts its
        // bytes; the call after that gets 0, which ends the loop. So bad() alone counts as a
        // failure.
        return file.bad() ? -1L : static_cast<long>(file.gcount());
    });
}

#endif

// A missing key is no error; a null value counts as not given; anything but a
// plain value is the wrong shape.
bool take_setting(const YAML::Node& entry, const std::string& system, const char* key,
                  std::optional<std::string>& target) {
    // entry is const, so looking up an absent key yields an undefined node and adds nothing to the
    // tree.
    const YAML::Node value = entry[key];
    if (!value.IsDefined()) {
        return false;
    }
    if (value.IsNull()) {
        target.reset();
    } else if (value.IsScalar()) {
        target = value.Scalar();
    } else {
        throw LookupError(fmt::format("CAN setting \"{}\" of \"{}\" is not a plain value.", key, system));
    }
    return true;
}

}  // namespace

std::optional<std::string> read_settings_file(const std::filesystem::path& path) { return read_regular_file(path); }

std::vector<std::filesystem::path> can_settings_directories_from(const std::filesystem::path& program_dir,
                                                                 const std::string& xdg_config_home,
                                                                 const std::string& home, const std::string& appdata) {
    std::vector<std::filesystem::path> directories;
    // With an empty path the file names would be looked up relative to the current directory.
    if (!program_dir.empty()) {
        directories.push_back(program_dir);
    }
#ifdef _WIN32
    (void)xdg_config_home;
    (void)home;
    if (!appdata.empty()) {
        directories.push_back(utf8_path(appdata) / SETTINGS_SUBDIRECTORY);
    }
#else
    (void)appdata;
    // By the XDG base directory rules a relative XDG_CONFIG_HOME is void.
    if (!xdg_config_home.empty() && std::filesystem::path(xdg_config_home).is_absolute()) {
        directories.push_back(std::filesystem::path(xdg_config_home) / SETTINGS_SUBDIRECTORY);
    } else if (!home.empty()) {
        // Also used when XDG_CONFIG_HOME is relative: with "conf" there and HOME as /home/u the
        // result is /home/u/.config/halvex.
        directories.push_back(std::filesystem::path(home) / ".config" / SETTINGS_SUBDIRECTORY);
    }
    directories.push_back(std::filesystem::path("/etc") / SETTINGS_SUBDIRECTORY);
#endif
    return directories;
}

std::vector<std::filesystem::path> can_settings_directories() {
    return can_settings_directories_from(program_directory(), environment_text("XDG_CONFIG_HOME"),
                                         environment_text("HOME"), environment_text("APPDATA"));
}

std::optional<FoundCanSettings> find_can_settings(const std::vector<std::filesystem::path>& directories,
                                                  const std::string& local_name, const std::string& global_name) {
    for (const std::filesystem::path& directory : directories) {
        for (const std::string& name : {local_name, global_name}) {
            const std::filesystem::path file = directory / name;
            const auto text = read_settings_file(file);
            // A file that is unreadable, empty or not YAML does not end the search. One that is
            // valid YAML of the wrong shape does: it is returned, and settings_for_system()
            // refuses it.
            if (auto settings = text ? parse_can_settings(*text) : std::nullopt) {
                return FoundCanSettings{*settings, file};
            }
        }
    }
    return std::nullopt;
}

std::optional<CanSettings> parse_can_settings(std::string_view text) {
    try {
        YAML::Node content = YAML::Load(std::string(text));
        if (!content.IsDefined() || content.IsNull()) {
            return std::nullopt;
        }
        // Copies of the CanSettings share this one tree, which is const so that no holder changes
        // it for the others.
        return CanSettings(std::make_shared<const CanSettings::Content>(CanSettings::Content{content}));
    } catch (const YAML::Exception&) {
        return std::nullopt;  // not YAML: as if there were no such file
    }
}

AdapterSettings settings_for_system(const CanSettings& parsed, const std::string& system) {
    const YAML::Node& settings = parsed.content().node;
    if (!settings.IsMap()) {
        throw LookupError("CAN settings are not a mapping of system names.");
    }
    AdapterSettings found;
    const YAML::Node entry = settings[system];
    if (!entry.IsDefined()) {
        return found;
    }
    if (!entry.IsMap()) {
        throw LookupError(fmt::format("CAN settings entry \"{}\" is not a mapping.", system));
    }
    // The channel is looked up just when the interface key exists, so a channel on its own is
    // ignored. An interface key with a null value does exist: the interface stays empty and the
    // channel is still taken.
    if (take_setting(entry, system, "interface", found.interface)) {
        take_setting(entry, system, "channel", found.channel);
    }
    return found;
}

}  // namespace halvex::protocol
