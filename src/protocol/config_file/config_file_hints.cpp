#include "protocol/config_file/config_file_hints.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <vector>

#include <fmt/format.h>

namespace halvex::protocol {

namespace {

std::string lower_case(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// YAML 1.1's booleans and null; its readers take them in any of three cases
// (off, Off, OFF), and some in any case at all, so every case is quoted.
bool is_yaml11_word(std::string_view plain) {
    static constexpr std::array<std::string_view, 14> WORDS{"y",   "n",    "yes", "no",   "true",  "false", "on",
                                                            "off", "null", "~",   ".inf", "-.inf", "+.inf", ".nan"};
    const std::string lower = lower_case(plain);
    return std::find(WORDS.begin(), WORDS.end(), lower) != WORDS.end();
}

// YAML 1.1's numbers start with a digit, or a sign or a point before one;
// such a name is quoted whatever follows, which covers 0x1F, 1_000, 1:30 and
// 1e3 without listing every form.
bool looks_like_number(std::string_view plain) {
    std::size_t at = 0;
    if (at < plain.size() && (plain[at] == '+' || plain[at] == '-')) {
        ++at;
    }
    if (at < plain.size() && plain[at] == '.') {
        ++at;
    }
    return at < plain.size() && std::isdigit(static_cast<unsigned char>(plain[at])) != 0;
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

bool yaml11_reads_otherwise(std::string_view plain) {
    return plain.empty() || is_yaml11_word(plain) || looks_like_number(plain);
}

std::optional<std::string_view> nearest_name(std::string_view word, std::span<const std::string_view> candidates) {
    // A third of the word may be wrong, but at least two letters: AMPS_30_0
    // for AMPS_30_1, contol_input for control_input.
    const std::size_t allowed = std::max<std::size_t>(2, word.size() / 3);
    const std::string lower_word = lower_case(word);
    std::optional<std::string_view> best;
    std::size_t best_distance = allowed + 1;
    for (const std::string_view candidate : candidates) {
        const std::size_t distance = edit_distance(lower_word, lower_case(candidate));
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

std::string yaml_tool_hint(std::string_view value) {
    const std::string lower = lower_case(value);
    if (lower == "false" || lower == "true") {
        return "a YAML tool probably turned " + std::string(lower == "false" ? "OFF" : "ON") + " into " + lower +
               "; write the member name in quotes";
    }
    return {};
}

std::string printable(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t characters = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool continuation = (byte & 0xC0U) == 0x80U;
        if (!continuation && characters++ == limit) {
            return out + "...";
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\x{:02X}", byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string shown(std::string_view value) {
    constexpr std::size_t SHOWN_CHARACTERS = 60;
    return printable(value, SHOWN_CHARACTERS);
}

}  // namespace halvex::protocol
