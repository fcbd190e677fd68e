/*
 * Builds the table of the window's pickers, pairing each caption with the texts of its options.
 * Options come either from a display table through display_texts or from member_texts, which turns
 * each member of an enumeration into text with a given function.
 */
#include "app/display_tables.hpp"

namespace halvex::app {

namespace {

template <typename E, typename Text>
std::vector<std::string> member_texts(Text text_of) {
    std::vector<std::string> texts;
    // Texts follow the order of members_of, so a text's index is also its member's position there.
    for (const E member : protocol::members_of<E>()) {
        texts.push_back(text_of(member));
    }
    return texts;
}

std::string picker_label(std::string_view setting) { return std::string(setting) + ":"; }

}  // namespace

const std::array<PickerDefinition, PICKER_COUNT>& picker_definitions() {
    using namespace protocol;
    // Built once, at the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const std::array<PickerDefinition, PICKER_COUNT> definitions{{
        {picker_label(MOTOR_TYPE_LABEL),
         member_texts<ControlMotorType>([](auto m) { return std::string(name_of(m)); })},
        {picker_label(CONTROL_INPUT_LABEL), display_texts<ControlInput>(CONTROL_INPUT_DISPLAY)},
        {picker_label(TEMPERATURE_LABEL), member_texts<ControlTemperaturePreset>(temperature_text)},
        {picker_label(FUSE_LABEL), member_texts<ControlFuseSetting>(fuse_text)},
        {picker_label(BLDC_1_LABEL), display_texts<ControlBldcSetting>(BLDC_SETTING_DISPLAY)},
        {picker_label(BLDC_2_LABEL), display_texts<ControlBldcSetting>(BLDC_SETTING_DISPLAY)},
        {picker_label(RELAY_LABEL), display_texts<ControlRelaySetting>(RELAY_SETTING_DISPLAY)},
        {picker_label(PWM_IN_POLARITY_LABEL), display_texts<ControlPwmInPolarity>(PWM_IN_POLARITY_DISPLAY)},
    }};
    return definitions;
}

}  // namespace halvex::app
