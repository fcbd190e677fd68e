/*
 * Turns the protocol's settings table into picker definitions, one per setting in table order, so
 * that a picker's index is also its setting's row.
 */
#include "app/controls/display_tables.hpp"

namespace halvex::app {

namespace {

PickerDefinition definition_of(const protocol::SettingRow& setting) {
    PickerDefinition definition{std::string(setting.label) + ":", {}};
    for (const protocol::SettingMember& member : setting.members) {
        definition.choices.push_back({member.text, member.value});
    }
    return definition;
}

std::array<PickerDefinition, PICKER_COUNT> all_definitions() {
    std::array<PickerDefinition, PICKER_COUNT> definitions;
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        definitions[i] = definition_of(protocol::settings_table()[i]);
    }
    return definitions;
}

}  // namespace

const std::array<PickerDefinition, PICKER_COUNT>& picker_definitions() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::array<PickerDefinition, PICKER_COUNT> definitions = all_definitions();
    return definitions;
}

}  // namespace halvex::app
