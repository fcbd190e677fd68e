// Every configuration read from a controller is kept as a configuration file,
// so that a technician who changed a controller can always put back what it
// held before (docs/SUPPORT.md). The files sit in the per-user data directory
// beside the log files, one per read, named by the time of the read (UTC, so
// that names sort by time across a change of daylight saving) and the
// identity number the controller claimed with:
//
//   configurations/20270104T105717.123Z-id62629.yaml
//
// At most a fixed number are kept; the oldest of ours go first, and files the
// user put into the folder are never touched.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

#include "protocol/record/can_ctrl_data.hpp"
#include "protocol/session/device_session.hpp"

namespace halvex::console {

inline constexpr std::size_t KEPT_CONFIGURATIONS_MAX = 1000;
inline constexpr std::string_view KEPT_CONFIGURATIONS_FOLDER = "configurations";

// A configuration that could not be kept; what() says why, with the path.
class KeepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What is known of one read: when it was made and, when the controller
// claimed its address on this link, its identity number.
struct ReadOrigin {
    std::chrono::system_clock::time_point read_at;
    std::optional<std::uint32_t> identity_number;
};

// The file name for a read; attempt > 0 tells apart reads of the same
// millisecond.
[[nodiscard]] std::string kept_configuration_name(const ReadOrigin& origin, unsigned attempt = 0);

// Whether a file name is one kept_configuration_name makes.
[[nodiscard]] bool is_kept_configuration_name(std::string_view name);

class ConfigurationArchive {
public:
    explicit ConfigurationArchive(std::filesystem::path directory, std::size_t max_files = KEPT_CONFIGURATIONS_MAX);

    // Writes config into a new file (never over an existing one), then drops
    // the oldest kept files beyond the bound. The path of the new file;
    // KeepError when it could not be written.
    std::filesystem::path keep(const protocol::MsgConfig& config, const ReadOrigin& origin) const;

    [[nodiscard]] const std::filesystem::path& directory() const noexcept { return _directory; }

private:
    void _drop_oldest() const;

    std::filesystem::path _directory;
    std::size_t _max_files;
};

// A device session's keeper into archive: each file's path in an INFO line of
// logger, and the first failure in a WARNING (a folder that cannot be
// written fails every read alike); the exchanges go on either way.
[[nodiscard]] protocol::ReadKeeper configuration_keeper(std::shared_ptr<spdlog::logger> logger,
                                                        ConfigurationArchive archive);

// The folder of kept configurations of the program whose data folder is
// data_name ("halvex", "halvex-demo"): beside its logs/ in the per-user data
// directory. Empty when the system names no such directory.
[[nodiscard]] std::filesystem::path default_configuration_directory(std::string_view data_name);

}  // namespace halvex::console
