#include "protocol/access_point/can_config_loader.hpp"

#include <utility>

namespace halvex::protocol {

CanConfigLoader::CanConfigLoader(std::optional<std::filesystem::path> config_dir)
    : _config_dirs(config_dir ? std::vector{std::move(*config_dir)} : can_settings_directories()) {
    load_can_config();
}

void CanConfigLoader::load_can_config() {
    auto found = find_can_settings(_config_dirs, CAN_CONFIG_PATH_LOCAL, CAN_CONFIG_PATH_GLOBAL);
    can_config = found ? std::optional(std::move(found->settings)) : std::nullopt;
}

}  // namespace halvex::protocol
