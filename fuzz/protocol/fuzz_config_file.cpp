// Reads arbitrary text as a configuration file. Properties checked on every
// input:
// - a refused file raises only ConfigFileError, with a place inside the text;
// - an accepted file holds five points within the file's limits, and the text
//   written for its record reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/config_file.hpp"

namespace {

using namespace halvex::protocol;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check_limits(const MsgConfig& config) {
    const auto& points = config.control_analog_in_characteristic.points;
    require(points.size() == CanSettingsMsg::ANALOG_IN_POINTS);
    for (std::size_t i = 0; i < points.size(); ++i) {
        require(points[i].v_in_mv <= CONFIG_FILE_MAX_V_IN_MV);
        require(points[i].fan_power_percent <= CONFIG_FILE_MAX_FAN_POWER_PERCENT);
        require(i == 0 || points[i - 1].v_in_mv <= points[i].v_in_mv);
    }
    require(config.config_status == MsgConfigStatus::STATUS_OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    std::optional<MsgConfig> config;
    try {
        config = read_config_file(text, "fuzz.yaml");
    } catch (const ConfigFileError& error) {
        require(error.file() == "fuzz.yaml");
        require(error.line() >= 1 && error.column() >= 1);
        return 0;
    }
    check_limits(*config);
    const std::string written = write_config_file(*config, {"a", "b", "c", "d", "e", "f", "g", "h"});
    require(read_config_file(written, "written.yaml") == *config);
    return 0;
}
