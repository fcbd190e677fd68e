#include "protocol/access_point/can_settings_file.hpp"

#include <cstdlib>
#include <cstring>
#include <set>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "core/diagnostics.hpp"
#include "core/errors.hpp"
#include "core/program_dir.hpp"
#include "protocol/config_file/config_file_bytes.hpp"
#include "protocol/config_file/config_file_hints.hpp"
#include "protocol/config_file/config_file_yaml.hpp"

namespace halvex::protocol {

struct CanSettings::Content {
    YAML::Node node;
    std::string file;  // UTF-8, for messages; empty when the text came from elsewhere
    // Why a document that is YAML is still not taken (an alias, say), and where.
    std::optional<std::string> refusal;
};

namespace {

constexpr const char* SETTINGS_SUBDIRECTORY = "halvex";

#ifdef _WIN32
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

void warn_ignored(const std::string& file, const std::string& reason) {
    diagnostics_logger(CAN_DIAGNOSTICS)->warn("CAN settings file '{}' ignored: {}.", file, reason);
}

// "FILE:LINE:COLUMN" (from 1) of a place in the file, or "FILE" without one.
std::string place(const std::string& file, const YAML::Mark& mark) {
    std::string name = file.empty() ? std::string("CAN settings") : file;
    if (mark.is_null()) {
        return name;
    }
    return fmt::format("{}:{}:{}", name, mark.line + 1, mark.column + 1);
}

[[noreturn]] void refuse(const CanSettings::Content& content, const YAML::Node& node, const std::string& problem) {
    throw LookupError(fmt::format("{}: {}", place(content.file, node.Mark()), problem));
}

// Each key of the mapping once, as in a configuration file: a reader that
// takes the first of two would hide the second from whoever wrote it.
void refuse_repeated_keys(const CanSettings::Content& content, const YAML::Node& mapping) {
    std::set<std::string> seen;
    for (const auto& entry : mapping) {
        if (entry.first.IsScalar() && !seen.insert(entry.first.Scalar()).second) {
            refuse(content, entry.first, fmt::format("key \"{}\" is repeated.", printable(entry.first.Scalar(), 60)));
        }
    }
}

// A missing key is no error; a null value counts as not given; anything but a
// plain value is the wrong shape.
bool take_setting(const CanSettings::Content& content, const YAML::Node& entry, const std::string& system,
                  const char* key, std::optional<std::string>& target) {
    const YAML::Node value = entry[key];
    if (!value.IsDefined()) {
        return false;
    }
    if (value.IsNull()) {
        target.reset();
    } else if (value.IsScalar()) {
        target = value.Scalar();
    } else {
        refuse(content, value, fmt::format("CAN setting \"{}\" of \"{}\" is not a plain value.", key, system));
    }
    return true;
}

}  // namespace

std::optional<std::string> read_settings_file(const std::filesystem::path& path) {
    const FileBytes file = read_regular_file(path, MAX_SETTINGS_FILE_BYTES);
    switch (file.problem) {
        case FileProblem::NONE:
            return file.bytes;
        case FileProblem::MISSING:
            break;
        case FileProblem::NOT_REGULAR:
            warn_ignored(display_name(path), "it is not a regular file");
            break;
        case FileProblem::TOO_LARGE:
            warn_ignored(display_name(path), "it is larger than 64 KiB");
            break;
        case FileProblem::UNREADABLE:
            warn_ignored(display_name(path), file.error != 0 ? system_reason(file.error) : "it cannot be read");
            break;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> can_settings_directories_from(const std::filesystem::path& program_dir,
                                                                 const std::string& xdg_config_home,
                                                                 const std::string& home, const std::string& appdata) {
    std::vector<std::filesystem::path> directories;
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
            if (auto settings = text ? parse_can_settings(*text, display_name(file)) : std::nullopt) {
                return FoundCanSettings{*settings, file};
            }
        }
    }
    return std::nullopt;
}

std::optional<CanSettings> parse_can_settings(std::string_view text, const std::string& file) {
    CanSettings::Content content{{}, file, std::nullopt};
    try {
        content.node = load_plain_yaml(std::string(text));
        if (!content.node.IsDefined() || content.node.IsNull()) {
            return std::nullopt;
        }
    } catch (const YamlShapeError& refused) {
        // YAML all the same, so it is taken, and refused when it is used.
        content.refusal = fmt::format("{}: {}", place(file, refused.mark), refused.what());
    } catch (const YAML::Exception& error) {
        // Not YAML: as if there were no such file, but the user hears why.
        if (!file.empty()) {
            warn_ignored(file,
                         fmt::format("{}: not valid YAML: {}", place(file, error.mark), printable(error.msg, 200)));
        }
        return std::nullopt;
    }
    return CanSettings(std::make_shared<const CanSettings::Content>(std::move(content)));
}

AdapterSettings settings_for_system(const CanSettings& parsed, const std::string& system) {
    const CanSettings::Content& content = parsed.content();
    if (content.refusal) {
        throw LookupError(*content.refusal);
    }
    const YAML::Node& settings = content.node;
    if (!settings.IsMap()) {
        refuse(content, settings, "CAN settings are not a mapping of system names.");
    }
    refuse_repeated_keys(content, settings);
    AdapterSettings found;
    const YAML::Node entry = settings[system];
    if (!entry.IsDefined()) {
        return found;
    }
    if (!entry.IsMap()) {
        refuse(content, entry, fmt::format("CAN settings entry \"{}\" is not a mapping.", system));
    }
    refuse_repeated_keys(content, entry);
    if (take_setting(content, entry, system, "interface", found.interface)) {
        found.interface_place = place(content.file, entry["interface"].Mark());
        take_setting(content, entry, system, "channel", found.channel);
    }
    return found;
}

}  // namespace halvex::protocol
