// The enumerated settings of the fan controller. Every value is exactly the
// byte that carries the setting in the settings message, so the numbers are
// part of the wire format and must never change.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "protocol/record/enum_traits.hpp"

namespace halvex::protocol {

// 234 and 240 are -22 and -16 as a signed byte: the controller answers with
// negated POSIX error numbers (EINVAL, EBUSY).
enum class MsgConfigStatus : std::uint8_t { STATUS_OK = 0, STATUS_EINVAL = 234, STATUS_BUSY = 240 };

enum class ControlInput : std::uint8_t { NTC = 0, ANALOG_CHANNEL = 1, PWM = 2 };

enum class ControlMotorType : std::uint8_t { DC = 0, BLDC = 1 };

// Range in degrees Fahrenheit, lower and upper end.
enum class ControlTemperaturePreset : std::uint8_t {
    TEMP_100_150 = 0,
    TEMP_110_160 = 1,
    TEMP_120_170 = 2,
    TEMP_130_180 = 3,
    TEMP_140_190 = 4,
    TEMP_150_200 = 5,
    TEMP_160_210 = 6,
};

// Current limit in amperes, '_' standing for the decimal point.
enum class ControlFuseSetting : std::uint8_t {
    AMPS_6_0 = 0,
    AMPS_10_4 = 1,
    AMPS_14_8 = 2,
    AMPS_20_4 = 3,
    AMPS_24_8 = 4,
    AMPS_30_1 = 5,
    AMPS_34_3 = 6,
    AMPS_39_1 = 7,
    AMPS_44_5 = 8,
    AMPS_50_6 = 9,
};

enum class ControlBldcSetting : std::uint8_t { OFF = 0, ON_POLARITY_NORMAL = 1, ON_POLARITY_INVERTED = 2 };

enum class ControlRelaySetting : std::uint8_t { DISABLED = 0, DRIVE_POSITIVE = 1, DRIVE_NEGATIVE = 2 };

enum class ControlPwmInPolarity : std::uint8_t { NORMAL = 0, INVERTED = 1 };

template <>
struct EnumTraits<MsgConfigStatus> {
    using E = MsgConfigStatus;
    static constexpr std::string_view NAME = "MsgConfigStatus";
    static constexpr auto TABLE = std::to_array<EnumMember<E>>({
        {E::STATUS_OK, "STATUS_OK"},
        {E::STATUS_EINVAL, "STATUS_EINVAL"},
        {E::STATUS_BUSY, "STATUS_BUSY"},
    });
};

template <>
struct EnumTraits<ControlInput> {
    using E = ControlInput;
    static constexpr std::string_view NAME = "ControlInput";
    static constexpr auto TABLE = std::to_array<EnumMember<E>>({
        {E::NTC, "NTC"},
        {E::ANALOG_CHANNEL, "ANALOG_CHANNEL"},
        {E::PWM, "PWM"},
    });
};

template <>
struct EnumTraits<ControlMotorType> {
    using E = ControlMotorType;
    static constexpr std::string_view NAME = "ControlMotorType";
    static constexpr auto TABLE = std::to_array<EnumMember<E>>({
        {E::DC, "DC"},
        {E::BLDC, "BLDC"},
    });
};

template <>
struct EnumTraits<ControlTemperaturePreset> {
    using E = ControlTemperaturePreset;
    static constexpr std::string_view NAME = "ControlTemperaturePreset";
    static constexpr auto TABLE = std::to_array<EnumMember<E>>({
        {E::TEMP_100_150, "TEMP_100_150"},
        {E::TEMP_110_160, "TEMP_110_160"},
        {E::TEMP_120_170, "TEMP_120_170"},
        {E::TEMP_130_180, "TEMP_130_180"},
        {E::TEMP_140_190, "TEMP_140_190"},
        {E::TEMP_150_200, "TEMP_150_200"},
        {E::TEMP_160_210, "TEMP_160_210"},
    });
};

template <>
struct EnumTraits<ControlFuseSetting> {
    using E = ControlFuseSetting;
    static constexpr std::string_view NAME = "ControlFuseSetting";
    static constexpr auto TABLE = std::to_array<EnumMember<E>>({
        {E::AMPS_6_0, "AMPS_6_0"},
        {E::AMPS_10_4, "AMPS_10_4"},
        {E::AMPS_14_8, "AMPS_14_8"},
        {E::AMPS_20_4, "AMPS_20_4"},
        {E::AMPS_24_8, "AMPS_24_8"},
        {E::AMPS_30_1, "AMPS_30_1"},
        {E::AMPS_34_3, "AMPS_34_3"},
        {E::AMPS_39_1, "AMPS_39_1"},
        {E::AMPS_44_5, "AMPS_44_5"},
        {E::AMPS_50_6, "AMPS_50_6"},
    });
};

template <>
struct EnumTraits<ControlBldcSetting> {
    using E = ControlBldcSetting;
    static constexpr std::string_view NAME = "ControlBldcSetting";
    static constexpr auto TABLE = std::to_array<EnumMember<E>>({
        {E::OFF, "OFF"},
        {E::ON_POLARITY_NORMAL, "ON_POLARITY_NORMAL"},
        {E::ON_POLARITY_INVERTED, "ON_POLARITY_INVERTED"},
    });
};

template <>
struct EnumTraits<ControlRelaySetting> {
    using E = ControlRelaySetting;
    static constexpr std::string_view NAME = "ControlRelaySetting";
    static constexpr auto TABLE = std::to_array<EnumMember<E>>({
        {E::DISABLED, "DISABLED"},
        {E::DRIVE_POSITIVE, "DRIVE_POSITIVE"},
        {E::DRIVE_NEGATIVE, "DRIVE_NEGATIVE"},
    });
};

template <>
struct EnumTraits<ControlPwmInPolarity> {
    using E = ControlPwmInPolarity;
    static constexpr std::string_view NAME = "ControlPwmInPolarity";
    static constexpr auto TABLE = std::to_array<EnumMember<E>>({
        {E::NORMAL, "NORMAL"},
        {E::INVERTED, "INVERTED"},
    });
};

}  // namespace halvex::protocol
