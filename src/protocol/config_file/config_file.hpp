// The configuration file: one MsgConfig as a small YAML document that people
// read, keep under version control and hand to production lines.
//
//   format: halvex-config 1
//   control_motor_type: BLDC
//   ...                               (the settings table's keys, by member name)
//   control_analog_in_characteristic:   # [v_in_mv, fan_power_percent]
//     - [0, 0]
//     ...                             (exactly five points, device units)
//
// Reading is strict: a file is taken whole or refused with the place of its
// first fault, so that nothing half-read ever reaches a controller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "protocol/config_file/config_file_error.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "protocol/record/settings_table.hpp"

namespace halvex::protocol {

inline constexpr std::string_view CONFIG_FILE_FORMAT = "halvex-config 1";
inline constexpr std::size_t CONFIG_FILE_SETTINGS = SETTING_COUNT;
inline constexpr std::uint32_t CONFIG_FILE_MAX_V_IN_MV = 5000;
inline constexpr std::uint32_t CONFIG_FILE_MAX_FAN_POWER_PERCENT = 100;
// Far beyond any real file; keeps a wrong path (a log, a device) from being
// read in whole.
inline constexpr std::uintmax_t CONFIG_FILE_MAX_BYTES = std::uintmax_t{64} * 1024;

// One comment per setting, in the order of the settings table; an empty
// one writes none.
using SettingComments = std::array<std::string, CONFIG_FILE_SETTINGS>;

// The file's text for config; its status is not written.
[[nodiscard]] std::string write_config_file(const MsgConfig& config, const SettingComments& comments = {});

// Called now and then while a file is read; a caller ends the read (a stop
// request) by throwing from it.
using ConfigReadPoll = std::function<void()>;

// The record a file's bytes describe, with status STATUS_OK; file_name only
// names the file in errors. The bytes may be UTF-8 (with or without a byte
// order mark) or UTF-16 with one. ConfigFileError, always with a place, for
// the first fault found, anchors and aliases among them: any file within
// CONFIG_FILE_MAX_BYTES is decided in a few milliseconds.
[[nodiscard]] MsgConfig read_config_file(std::string_view bytes, const std::string& file_name,
                                         const ConfigReadPoll& poll = {});

// read_config_file of the file at path, opened so that a FIFO or a device in
// its place cannot hang the caller. ConfigFileError also when it cannot be
// read, is no regular file or is larger than CONFIG_FILE_MAX_BYTES.
[[nodiscard]] MsgConfig load_config_file(const std::filesystem::path& path, const ConfigReadPoll& poll = {});

// read_config_file of what the stream holds; ConfigFileError also when it
// holds more than CONFIG_FILE_MAX_BYTES or cannot be read.
[[nodiscard]] MsgConfig read_config_stream(std::istream& in, const std::string& file_name,
                                           const ConfigReadPoll& poll = {});

}  // namespace halvex::protocol
