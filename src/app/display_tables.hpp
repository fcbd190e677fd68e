// Texts the pickers show for the controller's settings, and the way back from
// a text to the setting.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "protocol/can_ctrl_data.hpp"

namespace halvex::app {

template <typename E>
struct DisplayEntry {
    E member;
    std::string_view text;
};

inline constexpr std::array<DisplayEntry<protocol::ControlInput>, 3> CONTROL_INPUT_DISPLAY{{
    {protocol::ControlInput::NTC, "GM temp sensor"},
    {protocol::ControlInput::ANALOG_CHANNEL, "0-5V sensor"},
    {protocol::ControlInput::PWM, "PWM Input (20-150Hz)"},
}};

// The dash is an en dash (U+2013).
inline constexpr std::array<DisplayEntry<protocol::ControlBldcSetting>, 3> BLDC_SETTING_DISPLAY{{
    {protocol::ControlBldcSetting::OFF, "Off"},
    {protocol::ControlBldcSetting::ON_POLARITY_NORMAL, "On \xE2\x80\x93 Normal"},
    {protocol::ControlBldcSetting::ON_POLARITY_INVERTED, "On \xE2\x80\x93 Inverted"},
}};

inline constexpr std::array<DisplayEntry<protocol::ControlRelaySetting>, 3> RELAY_SETTING_DISPLAY{{
    {protocol::ControlRelaySetting::DISABLED, "Disabled"},
    {protocol::ControlRelaySetting::DRIVE_POSITIVE, "Drive Positive"},
    {protocol::ControlRelaySetting::DRIVE_NEGATIVE, "Drive Negative"},
}};

inline constexpr std::array<DisplayEntry<protocol::ControlPwmInPolarity>, 2> PWM_IN_POLARITY_DISPLAY{{
    {protocol::ControlPwmInPolarity::NORMAL, "Normal"},
    {protocol::ControlPwmInPolarity::INVERTED, "Inverted"},
}};

// InvalidValueError when the member has no entry.
template <typename E>
std::string_view display_text(std::span<const DisplayEntry<E>> table, E member) {
    for (const auto& entry : table) {
        if (entry.member == member) {
            return entry.text;
        }
    }
    throw InvalidValueError(std::to_string(protocol::value_of(member)) + " has no display text in " +
                            std::string(protocol::enum_name<E>()));
}

// The reverse table. InvalidValueError for a text that is in no entry.
template <typename E>
E from_display_text(std::span<const DisplayEntry<E>> table, std::string_view text) {
    for (const auto& entry : table) {
        if (entry.text == text) {
            return entry.member;
        }
    }
    throw InvalidValueError("'" + std::string(text) + "' is not a display text of " +
                            std::string(protocol::enum_name<E>()));
}

template <typename E>
std::vector<std::string> display_texts(std::span<const DisplayEntry<E>> table) {
    std::vector<std::string> texts;
    for (const auto& entry : table) {
        texts.emplace_back(entry.text);
    }
    return texts;
}

// "TEMP_120_170" -> "120 ~ 170 [°F]".
std::string temperature_text(protocol::ControlTemperaturePreset preset);
// The nominal rating in 5 A steps: "AMPS_6_0" -> "5 [A]", "AMPS_30_1" -> "30 [A]".
std::string fuse_text(protocol::ControlFuseSetting fuse);

// The eight pickers, in the order that change tracking indexes them.
enum PickerIndex : std::size_t {
    MOTOR_TYPE_PICKER,
    CONTROL_INPUT_PICKER,
    TEMPERATURE_PICKER,
    FUSE_PICKER,
    BLDC_1_PICKER,
    BLDC_2_PICKER,
    RELAY_PICKER,
    PWM_IN_POLARITY_PICKER,
    PICKER_COUNT
};

struct PickerDefinition {
    std::string label;
    std::vector<std::string> choices;
};

// Labels and choices of the eight pickers, in picker order.
const std::array<PickerDefinition, PICKER_COUNT>& picker_definitions();

}  // namespace halvex::app
