// The access point's settings: the first settings file found, loaded once.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "protocol/access_point/can_settings_file.hpp"

namespace halvex::protocol {

class CanConfigLoader {
public:
    static constexpr const char* CAN_CONFIG_PATH_LOCAL = "can_config.local.yaml";
    static constexpr const char* CAN_CONFIG_PATH_GLOBAL = "can_config.yaml";

    // Loads at once from the first of can_settings_directories() that holds a
    // settings file, or from config_dir alone when given (tests).
    explicit CanConfigLoader(std::optional<std::filesystem::path> config_dir = std::nullopt);

    [[nodiscard]] const std::optional<CanSettings>& get_can_config() const noexcept { return can_config; }
    void load_can_config();

    std::optional<CanSettings> can_config;

private:
    std::vector<std::filesystem::path> _config_dirs;
};

}  // namespace halvex::protocol
