#include "protocol/record/display_texts.hpp"

#include <charconv>
#include <cmath>

namespace halvex::protocol {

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

}  // namespace

std::string temperature_text(ControlTemperaturePreset preset) {
    return replaced(without_prefix(name_of(preset), "TEMP_"), '_', " ~ ") +
           " [\xC2\xB0"
           "F]";
}

std::string fuse_text(ControlFuseSetting fuse) {
    const std::string amperes = replaced(without_prefix(name_of(fuse), "AMPS_"), '_', ".");
    double current = 0.0;
    std::from_chars(amperes.data(), amperes.data() + amperes.size(), current);
    const auto nominal = static_cast<long>(std::nearbyint(current / 5.0)) * 5;
    return std::to_string(nominal) + " [A]";
}

}  // namespace halvex::protocol
