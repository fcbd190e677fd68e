// The eight settings of the configuration record in one table: where each
// lives in the record, its key in the configuration file, the label the
// window and the read-back warning give it, and its members with their byte,
// name and display text. The codec, the configuration file, the read-back
// check, the command-line comparison and the window's pickers all work from
// these rows, so a new setting is a new field of the record and a new row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::protocol {

inline constexpr std::size_t SETTING_COUNT = 8;

struct SettingMember {
    std::uint8_t value;  // the byte on the wire
    std::string_view name;
    std::string text;  // what the user reads
};

// Whether the verdict of a write compares the setting, or only the list of
// differences reports it.
enum class ReadbackRole { VERDICT, REPORTED_ONLY };

struct SettingRow {
    std::string_view key;    // "control_fuse_setting"
    std::string_view label;  // "Fuse", without the colon the pickers add
    std::string_view enumeration;
    ReadbackRole readback;
    std::vector<SettingMember> members;  // rising value
    // The field's byte, and the field set from a byte: InvalidValueError
    // "N is not a valid ENUMERATION" for a byte no member has.
    std::uint8_t (*value_in)(const MsgConfig&);
    void (*store)(MsgConfig&, std::uint8_t);

    // The member the record holds; InvalidValueError for a value forced into
    // the field that is no member.
    [[nodiscard]] const SettingMember& member_in(const MsgConfig& config) const;
    // The member of exactly this name, or null.
    [[nodiscard]] const SettingMember* member_named(std::string_view name) const;
};

// The rows in record order, which is also the order of the settings bytes,
// of the configuration file and of the window's pickers.
[[nodiscard]] const std::array<SettingRow, SETTING_COUNT>& settings_table();

}  // namespace halvex::protocol
