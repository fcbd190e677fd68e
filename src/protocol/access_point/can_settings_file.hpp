// The optional CAN settings file: reading it safely, parsing it, and looking
// up this system's adapter kind and channel in it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvex::protocol {

// A settings file is a few lines; anything bigger is not one. Within this
// bound the hardest file is decided in a few tens of milliseconds.
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = std::size_t{64} * 1024;

// The text of a regular file of at most MAX_SETTINGS_FILE_BYTES, opened
// without blocking. None when the file is missing, and none with a warning on
// the console naming the file when it is anything else (a FIFO, a device, a
// directory, too big, unreadable): none of those can hang or flood the caller.
[[nodiscard]] std::optional<std::string> read_settings_file(const std::filesystem::path& path);

// A settings file's parsed content, of whatever shape it has; only this
// layer looks inside, so that its users need no YAML library.
class CanSettings {
public:
    struct Content;
    explicit CanSettings(std::shared_ptr<const Content> content) : _content(std::move(content)) {}
    [[nodiscard]] const Content& content() const noexcept { return *_content; }

private:
    std::shared_ptr<const Content> _content;
};

// The settings the text holds; none for text that is not YAML (with a
// warning naming file and line, when file is given), is empty or holds only
// a null. file (UTF-8) names the file in messages.
[[nodiscard]] std::optional<CanSettings> parse_can_settings(std::string_view text, const std::string& file = {});

// The directories searched for the settings files, in this order: the one
// holding the program (skipped when the system cannot tell); the user's
// configuration directory ($XDG_CONFIG_HOME/halvex, else ~/.config/halvex;
// %APPDATA%\halvex on Windows); and /etc/halvex (not on Windows).
[[nodiscard]] std::vector<std::filesystem::path> can_settings_directories();

// The same from the given values, so that each rule can be tried: the
// program's directory, XDG_CONFIG_HOME, HOME and APPDATA (an empty text for
// one not set).
[[nodiscard]] std::vector<std::filesystem::path> can_settings_directories_from(const std::filesystem::path& program_dir,
                                                                               const std::string& xdg_config_home,
                                                                               const std::string& home,
                                                                               const std::string& appdata);

struct FoundCanSettings {
    CanSettings settings;
    std::filesystem::path file;
};

// The first file that yields settings, looking in each directory for
// local_name and then global_name: a local file hides the other one beside
// it, and a directory earlier in the list hides those after it. None when no
// file yields any.
[[nodiscard]] std::optional<FoundCanSettings> find_can_settings(const std::vector<std::filesystem::path>& directories,
                                                                const std::string& local_name,
                                                                const std::string& global_name);

struct AdapterSettings {
    std::optional<std::string> interface;
    std::optional<std::string> channel;
    std::string interface_place;  // "FILE:LINE:COLUMN" of the kind, for messages
};

// The system's entry gives the adapter kind and then the channel; a missing
// entry or key ends the lookup. LookupError, beginning "FILE:LINE:COLUMN: ",
// when the settings or the entry are not a mapping, a key of either is
// repeated, a value is not a plain value, or the file holds an anchor or an
// alias (no settings file needs them; a few lines of them can stand for
// billions of entries).
[[nodiscard]] AdapterSettings settings_for_system(const CanSettings& settings, const std::string& system);

}  // namespace halvex::protocol
