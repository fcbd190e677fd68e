#include "app/display_tables.hpp"

#include <charconv>
#include <cmath>

namespace halvex::app {

namespace {

std::string replaced(std::string_view text, char from, std::string_view to) {
    std::string result;
    for (const char c : text) {
        if (c == from) {
            result += to;
        } else {
            result += c;
        }
    }
    return result;
}

std::string_view without_prefix(std::string_view name, std::string_view prefix) {
    return name.substr(name.starts_with(prefix) ? prefix.size() : 0);
}

template <typename E, typename Text>
std::vector<std::string> member_texts(Text text_of) {
    std::vector<std::string> texts;
    for (const E member : protocol::members_of<E>()) {
        texts.push_back(text_of(member));
    }
    return texts;
}

}  // namespace

std::string temperature_text(protocol::ControlTemperaturePreset preset) {
    return replaced(without_prefix(protocol::name_of(preset), "TEMP_"), '_', " ~ ") +
           " [\xC2\xB0"
           "F]";
}

std::string fuse_text(protocol::ControlFuseSetting fuse) {
    const std::string amperes = replaced(without_prefix(protocol::name_of(fuse), "AMPS_"), '_', ".");
    double current = 0.0;
    std::from_chars(amperes.data(), amperes.data() + amperes.size(), current);
    const auto nominal = static_cast<long>(std::nearbyint(current / 5.0)) * 5;
    return std::to_string(nominal) + " [A]";
}

const std::array<PickerDefinition, PICKER_COUNT>& picker_definitions() {
    using namespace protocol;
    static const std::array<PickerDefinition, PICKER_COUNT> definitions{{
        {"Motor type:", member_texts<ControlMotorType>([](auto m) { return std::string(name_of(m)); })},
        {"Control input:", display_texts<ControlInput>(CONTROL_INPUT_DISPLAY)},
        {"Temperature:", member_texts<ControlTemperaturePreset>(temperature_text)},
        {"Fuse:", member_texts<ControlFuseSetting>(fuse_text)},
        {"BLDC 1:", display_texts<ControlBldcSetting>(BLDC_SETTING_DISPLAY)},
        {"BLDC 2:", display_texts<ControlBldcSetting>(BLDC_SETTING_DISPLAY)},
        {"Relay:", display_texts<ControlRelaySetting>(RELAY_SETTING_DISPLAY)},
        {"PWM In Polarity:", display_texts<ControlPwmInPolarity>(PWM_IN_POLARITY_DISPLAY)},
    }};
    return definitions;
}

}  // namespace halvex::app
