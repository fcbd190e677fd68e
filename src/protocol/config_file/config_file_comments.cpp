#include "protocol/config_file/config_file_comments.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "protocol/record/settings_table.hpp"

namespace halvex::protocol {

namespace {

// The comment's text in ASCII: a file saved again by an editor in a Windows
// ANSI code page keeps it readable, where the UTF-8 of the degree sign would
// become bytes that are no UTF-8.
std::string ascii_comment(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> SPELLED{{
        {"\xC2\xB0", "deg "},   // [°F] -> [deg F]
        {"\xE2\x80\x93", "-"},  // the en dash
    }};
    std::string ascii;
    while (!text.empty()) {
        const auto spelled = std::find_if(SPELLED.begin(), SPELLED.end(),
                                          [text](const auto& entry) { return text.starts_with(entry.first); });
        if (spelled != SPELLED.end()) {
            ascii += spelled->second;
            text.remove_prefix(spelled->first.size());
            continue;
        }
        const auto byte = static_cast<unsigned char>(text.front());
        text.remove_prefix(1);
        if (byte < 0x80) {
            ascii += static_cast<char>(byte);
        } else if ((byte & 0xC0) != 0x80) {
            ascii += '?';  // one for each other character
        }
    }
    return ascii;
}

}  // namespace

SettingComments setting_comments(const MsgConfig& config) {
    SettingComments comments;
    for (std::size_t i = 0; i < SETTING_COUNT; ++i) {
        comments[i] = ascii_comment(settings_table()[i].member_in(config).text);
    }
    return comments;
}

}  // namespace halvex::protocol
