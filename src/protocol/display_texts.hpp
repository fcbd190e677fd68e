// The texts the user reads for the controller's settings, wherever they are
// shown (the window's pickers, the log), and the way back from a text to the
// setting.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "protocol/can_ctrl_data.hpp"

namespace halvex::protocol {

// The names of the eight settings, without the colon the pickers' labels add.
inline constexpr std::string_view MOTOR_TYPE_LABEL = "Motor type";
inline constexpr std::string_view CONTROL_INPUT_LABEL = "Control input";
inline constexpr std::string_view TEMPERATURE_LABEL = "Temperature";
inline constexpr std::string_view FUSE_LABEL = "Fuse";
inline constexpr std::string_view BLDC_1_LABEL = "BLDC 1";
inline constexpr std::string_view BLDC_2_LABEL = "BLDC 2";
inline constexpr std::string_view RELAY_LABEL = "Relay";
inline constexpr std::string_view PWM_IN_POLARITY_LABEL = "PWM In Polarity";

template <typename E>
struct DisplayEntry {
    E member;
    std::string_view text;
};

inline constexpr std::array<DisplayEntry<ControlInput>, 3> CONTROL_INPUT_DISPLAY{{
    {ControlInput::NTC, "GM temp sensor"},
    {ControlInput::ANALOG_CHANNEL, "0-5V sensor"},
    {ControlInput::PWM, "PWM Input (20-150Hz)"},
}};

// The dash is an en dash (U+2013).
inline constexpr std::array<DisplayEntry<ControlBldcSetting>, 3> BLDC_SETTING_DISPLAY{{
    {ControlBldcSetting::OFF, "Off"},
    {ControlBldcSetting::ON_POLARITY_NORMAL, "On \xE2\x80\x93 Normal"},
    {ControlBldcSetting::ON_POLARITY_INVERTED, "On \xE2\x80\x93 Inverted"},
}};

inline constexpr std::array<DisplayEntry<ControlRelaySetting>, 3> RELAY_SETTING_DISPLAY{{
    {ControlRelaySetting::DISABLED, "Disabled"},
    {ControlRelaySetting::DRIVE_POSITIVE, "Drive Positive"},
    {ControlRelaySetting::DRIVE_NEGATIVE, "Drive Negative"},
}};

inline constexpr std::array<DisplayEntry<ControlPwmInPolarity>, 2> PWM_IN_POLARITY_DISPLAY{{
    {ControlPwmInPolarity::NORMAL, "Normal"},
    {ControlPwmInPolarity::INVERTED, "Inverted"},
}};

// InvalidValueError when the member has no entry.
template <typename E>
std::string_view display_text(std::span<const DisplayEntry<E>> table, E member) {
    for (const auto& entry : table) {
        if (entry.member == member) {
            return entry.text;
        }
    }
    throw InvalidValueError(std::to_string(value_of(member)) + " has no display text in " +
                            std::string(enum_name<E>()));
}

// The reverse table. InvalidValueError for a text that is in no entry.
template <typename E>
E from_display_text(std::span<const DisplayEntry<E>> table, std::string_view text) {
    for (const auto& entry : table) {
        if (entry.text == text) {
            return entry.member;
        }
    }
    throw InvalidValueError("'" + std::string(text) + "' is not a display text of " + std::string(enum_name<E>()));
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
std::string temperature_text(ControlTemperaturePreset preset);
// The nominal rating in 5 A steps: "AMPS_6_0" -> "5 [A]", "AMPS_30_1" -> "30 [A]".
std::string fuse_text(ControlFuseSetting fuse);

}  // namespace halvex::protocol
