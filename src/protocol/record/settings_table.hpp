// The eight settings of the configuration record in one table: where each
// lives in the record and in the settings message, its key in the
// configuration file, the label the window and the read-back warning give it,
// and its members with their byte, name and display text. The codec, the
// simulator, the configuration file, the read-back check, the command-line
// comparison and the window's pickers all work from these rows, so a new
// setting is a new field of the record and a new row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::protocol {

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
    std::size_t payload_offset;  // of the byte in the settings message

    // The member the record holds; InvalidValueError for a value forced into
    // the field that is no member.
    [[nodiscard]] const SettingMember& member_in(const MsgConfig& config) const;
    // The member of exactly this name, or null.
    [[nodiscard]] const SettingMember* member_named(std::string_view name) const;
    // The member whose byte this is, or null.
    [[nodiscard]] const SettingMember* member_valued(std::uint8_t value) const;
};

// The rows in record order, which is also the order of the settings bytes,
// of the configuration file and of the window's pickers.
[[nodiscard]] const std::array<SettingRow, SETTING_COUNT>& settings_table();

// The field's byte: the value_in of Field's row, by which setting_of() finds it.
template <auto Field>
std::uint8_t field_value(const MsgConfig& config) {
    return value_of(config.*Field);
}

// The row of the setting that Field holds, for code that names one setting:
// setting_of<&MsgConfig::control_fuse_setting>().payload_offset.
template <auto Field>
[[nodiscard]] const SettingRow& setting_of() {
    static const SettingRow& found = []() -> const SettingRow& {
        for (const SettingRow& row : settings_table()) {
            if (row.value_in == &field_value<Field>) {
                return row;
            }
        }
        throw std::logic_error("a field of the record without a row in the settings table");
    }();
    return found;
}

}  // namespace halvex::protocol
