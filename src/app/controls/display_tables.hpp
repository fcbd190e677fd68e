// The eight pickers of the window: their order, labels and choices, each
// choice with the byte it stands for. Labels, texts and bytes are the
// protocol layer's settings table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/record/settings_table.hpp"

namespace halvex::app {

// The eight pickers, in the order of the settings table, which change
// tracking also follows.
enum PickerIndex : std::size_t {
    MOTOR_TYPE_PICKER,
    CONTROL_INPUT_PICKER,
    TEMPERATURE_PICKER,
    FUSE_PICKER,
    BLDC_1_PICKER,
    BLDC_2_PICKER,
    RELAY_PICKER,
    PWM_IN_POLARITY_PICKER,
};

inline constexpr std::size_t PICKER_COUNT = protocol::SETTING_COUNT;

struct PickerChoice {
    std::string text;
    std::uint8_t value;  // the item's data: what the record takes
    friend bool operator==(const PickerChoice&, const PickerChoice&) = default;
};

struct PickerDefinition {
    std::string label;  // "Fuse:"
    std::vector<PickerChoice> choices;
};

// Labels and choices of the eight pickers, in picker order.
const std::array<PickerDefinition, PICKER_COUNT>& picker_definitions();

}  // namespace halvex::app
