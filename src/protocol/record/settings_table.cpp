#include "protocol/record/settings_table.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <type_traits>
#include <utility>

#include "core/errors.hpp"
#include "protocol/record/display_texts.hpp"

namespace halvex::protocol {

namespace {

template <auto Field>
using FieldType = std::remove_cvref_t<decltype(std::declval<MsgConfig&>().*Field)>;

// A setting's display texts written out, one per member in rising value;
// members_with() takes a rule that derives each text from its member instead.
template <WireEnum E>
using Texts = std::array<std::string_view, EnumTraits<E>::TABLE.size()>;

template <WireEnum E, typename TextOf>
std::vector<SettingMember> members_with(TextOf text_of) {
    std::vector<SettingMember> members;
    members.reserve(EnumTraits<E>::TABLE.size());
    for (const EnumMember<E>& entry : EnumTraits<E>::TABLE) {
        members.push_back({.value = value_of(entry.member),
                           .name = entry.name,
                           .text = std::string(std::invoke(text_of, entry.member))});
    }
    return members;
}

template <WireEnum E>
std::vector<SettingMember> members_with_texts(const Texts<E>& texts) {
    // members_with() visits the members in table order.
    std::size_t next = 0;
    return members_with<E>([&texts, &next](E) { return texts.at(next++); });
}

// A row in its place of the table; build_table() gives it its payload byte.
template <auto Field>
SettingRow row(std::string_view key, std::string_view label, ReadbackRole readback,
               std::vector<SettingMember>&& members) {
    using E = FieldType<Field>;
    return {.key = key,
            .label = label,
            .enumeration = enum_name<E>(),
            .readback = readback,
            .members = std::move(members),
            .value_in = &field_value<Field>,
            .store = [](MsgConfig& config, std::uint8_t value) { config.*Field = from_value<E>(value); },
            .payload_offset = 0};
}

// The dash of the BLDC texts is an en dash (U+2013).
const Texts<ControlBldcSetting> BLDC_TEXTS{"Off", "On \xE2\x80\x93 Normal", "On \xE2\x80\x93 Inverted"};

std::array<SettingRow, SETTING_COUNT> build_table() {
    using R = ReadbackRole;
    std::array table{
        row<&MsgConfig::control_motor_type>("control_motor_type", "Motor type", R::VERDICT,
                                            members_with<ControlMotorType>(&name_of<ControlMotorType>)),
        row<&MsgConfig::control_input>("control_input", "Control input", R::VERDICT,
                                       members_with_texts<ControlInput>(Texts<ControlInput>{
                                           "GM temp sensor", "0-5V sensor", "PWM Input (20-150Hz)"})),
        row<&MsgConfig::control_temp_preset>("control_temp_preset", "Temperature", R::VERDICT,
                                             members_with<ControlTemperaturePreset>(&temperature_text)),
        row<&MsgConfig::control_fuse_setting>("control_fuse_setting", "Fuse", R::VERDICT,
                                              members_with<ControlFuseSetting>(&fuse_text)),
        row<&MsgConfig::control_bldc_1_setting>("control_bldc_1_setting", "BLDC 1", R::REPORTED_ONLY,
                                                members_with_texts<ControlBldcSetting>(BLDC_TEXTS)),
        row<&MsgConfig::control_bldc_2_setting>("control_bldc_2_setting", "BLDC 2", R::REPORTED_ONLY,
                                                members_with_texts<ControlBldcSetting>(BLDC_TEXTS)),
        row<&MsgConfig::control_relay_setting>("control_relay_setting", "Relay", R::REPORTED_ONLY,
                                               members_with_texts<ControlRelaySetting>(Texts<ControlRelaySetting>{
                                                   "Disabled", "Drive Positive", "Drive Negative"})),
        row<&MsgConfig::control_pwm_in_polarity>(
            "control_pwm_in_polarity", "PWM In Polarity", R::REPORTED_ONLY,
            members_with_texts<ControlPwmInPolarity>(Texts<ControlPwmInPolarity>{"Normal", "Inverted"})),
    };
    static_assert(std::tuple_size_v<decltype(table)> == SETTING_COUNT, "a row for every setting of the record");
    // The settings bytes follow the status in the order of the rows.
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i].payload_offset = CanSettingsMsg::HEADER_SIZE + i;
    }
    return table;
}

}  // namespace

const SettingMember& SettingRow::member_in(const MsgConfig& config) const {
    const std::uint8_t value = value_in(config);
    const SettingMember* found = member_valued(value);
    if (found == nullptr) {
        throw InvalidValueError(std::to_string(value) + " is not a valid " + std::string(enumeration));
    }
    return *found;
}

const SettingMember* SettingRow::member_named(std::string_view name) const {
    const auto found = std::find_if(members.begin(), members.end(),
                                    [name](const SettingMember& member) { return member.name == name; });
    return found == members.end() ? nullptr : &*found;
}

const SettingMember* SettingRow::member_valued(std::uint8_t value) const {
    const auto found = std::find_if(members.begin(), members.end(),
                                    [value](const SettingMember& member) { return member.value == value; });
    return found == members.end() ? nullptr : &*found;
}

const std::array<SettingRow, SETTING_COUNT>& settings_table() {
    static const std::array<SettingRow, SETTING_COUNT> table = build_table();
    return table;
}

}  // namespace halvex::protocol
