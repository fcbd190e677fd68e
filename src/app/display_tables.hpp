// The eight pickers of the window: their order, labels and choices. The
// texts themselves are the protocol layer's display texts.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "protocol/display_texts.hpp"

namespace halvex::app {

using protocol::BLDC_SETTING_DISPLAY;
using protocol::CONTROL_INPUT_DISPLAY;
using protocol::display_text;
using protocol::display_texts;
using protocol::DisplayEntry;
using protocol::from_display_text;
using protocol::fuse_text;
using protocol::PWM_IN_POLARITY_DISPLAY;
using protocol::RELAY_SETTING_DISPLAY;
using protocol::temperature_text;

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
