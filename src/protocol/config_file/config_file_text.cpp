#include "protocol/config_file/config_file_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "protocol/config_file/config_file_error.hpp"

namespace halvex::protocol {

namespace {

constexpr std::string_view SAVE_AS_UTF8 = "; save the file as UTF-8";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// A configuration file nests two lists in flow style; this leaves room for
// any layout a person writes.
constexpr std::size_t MAX_FLOW_DEPTH = 32;

// The place of the character that follows text: lines from 1, columns in
// characters from 1.
ConfigFileError error_after(std::string_view text, const std::string& file, const std::string& problem) {
    const auto line_start = text.rfind('\n');
    const std::string_view row = line_start == std::string_view::npos ? text : text.substr(line_start + 1);
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; };
    const auto columns =
        static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [&](char c) { return !continuation(c); }));
    return {file, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, columns + 1, problem};
}

ConfigFileError error_at_start(const std::string& file, std::string_view problem) {
    return {file, 1, 1, fmt::format("{}{}", problem, SAVE_AS_UTF8)};
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// One row of the table of well-formed UTF-8 byte sequences: lead bytes
// first to last take length bytes in all, the second of them within
// second_low ... second_high and any further one within 80 ... BF. The rows
// leave out what is no character: the lead bytes C0, C1 and F5 to FF,
// overlong forms (E0 80 ... 9F, F0 80 ... 8F), surrogates (ED A0 ... BF) and
// values beyond U+10FFFF (F4 90 ... BF).
struct Utf8Row {
    unsigned char first;
    unsigned char last;
    std::size_t length;
    unsigned char second_low;
    unsigned char second_high;
};

constexpr std::array<Utf8Row, 9> WELL_FORMED_UTF8{{
    {0x01, 0x7F, 1, 0, 0},
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
}};

bool within(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The length of the well-formed UTF-8 sequence at the start of bytes (1 to
// 4), or 0 when there is none: NUL (no text file holds one), a lead byte of
// no row, a sequence cut short or a byte outside its row's range.
std::size_t utf8_sequence(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    for (const Utf8Row& row : WELL_FORMED_UTF8) {
        if (!within(lead, row.first, row.last)) {
            continue;
        }
        if (bytes.size() < row.length) {
            return 0;
        }
        for (std::size_t i = 1; i < row.length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[i]);
            const bool fits = i == 1 ? within(next, row.second_low, row.second_high) : within(next, 0x80, 0xBF);
            if (!fits) {
                return 0;
            }
        }
        return row.length;
    }
    return 0;
}

std::string checked_utf8(std::string_view bytes, const std::string& file) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8_sequence(bytes.substr(at));
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            throw error_after(bytes.substr(0, at), file,
                              byte == 0 ? fmt::format("a NUL character, which no text file holds{}", SAVE_AS_UTF8)
                                        : fmt::format("byte 0x{:02X} is not UTF-8{}", byte, SAVE_AS_UTF8));
        }
        at += length;
    }
    return std::string(bytes);
}

void append_utf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
        return;
    }
    const std::size_t length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    static constexpr std::array<unsigned, 5> LEAD{0, 0, 0xC0, 0xE0, 0xF0};
    std::array<char, 4> sequence{};
    for (std::size_t i = length - 1; i > 0; --i) {
        sequence[i] = static_cast<char>(0x80U | (code & 0x3FU));
        code >>= 6U;
    }
    sequence[0] = static_cast<char>(LEAD[length] | code);
    text.append(sequence.data(), length);
}

class Utf16Units {
public:
    Utf16Units(std::string_view bytes, bool big_endian) : _bytes(bytes), _big_endian(big_endian) {}
    [[nodiscard]] bool done() const { return _at + 1 >= _bytes.size(); }
    char32_t next() {
        const auto first = static_cast<unsigned char>(_bytes[_at]);
        const auto second = static_cast<unsigned char>(_bytes[_at + 1]);
        _at += 2;
        return _big_endian ? (first << 8U) | second : (second << 8U) | first;
    }

private:
    std::string_view _bytes;
    bool _big_endian;
    std::size_t _at = 0;
};

std::string decoded_utf16(std::string_view bytes, bool big_endian, const std::string& file) {
    if (bytes.size() % 2 != 0) {
        throw error_at_start(file, "UTF-16 text with an odd number of bytes");
    }
    std::string text;
    Utf16Units units(bytes, big_endian);
    while (!units.done()) {
        char32_t code = units.next();
        if (code >= 0xD800 && code <= 0xDBFF && !units.done()) {
            const char32_t low = units.next();
            code = low >= 0xDC00 && low <= 0xDFFF ? 0x10000 + ((code - 0xD800) << 10U) + (low - 0xDC00) : 0xD800;
        }
        if (is_surrogate(code) || code == 0) {
            throw error_after(
                text, file,
                fmt::format("{} in UTF-16 text{}", code == 0 ? "a NUL character" : "a lone surrogate", SAVE_AS_UTF8));
        }
        append_utf8(text, code);
    }
    return text;
}

// What the first bytes of a file without a byte order mark show of UTF-16 or
// UTF-32: ASCII text in them has a zero byte beside each character.
std::optional<std::string_view> wide_without_mark(std::string_view bytes) {
    const auto zero = [&](std::size_t i) { return i < bytes.size() && bytes[i] == '\0'; };
    if (bytes.size() >= 4 &&
        ((zero(0) && zero(1) && zero(2) && !zero(3)) || (!zero(0) && zero(1) && zero(2) && zero(3)))) {
        return "UTF-32 text";
    }
    if (bytes.size() >= 2 && zero(0) != zero(1)) {
        return "UTF-16 text without a byte order mark";
    }
    return std::nullopt;
}

bool is_document_marker(std::string_view row) {
    return (row.starts_with("---") || row.starts_with("...")) &&
           (row.size() == 3 || row[3] == ' ' || row[3] == '\t' || row[3] == '\r');
}

// Neither blank nor a comment.
bool holds_content(std::string_view row) {
    const auto first = row.find_first_not_of(" \t\r");
    return first != std::string_view::npos && row[first] != '#';
}

std::string_view first_word(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) {
        return {};
    }
    text.remove_prefix(start);
    return text.substr(0, text.find_first_of(" \t\r#"));
}

// A directive line ("%YAML 1.2"); empty when it is one this program takes.
std::string directive_problem(std::string_view row) {
    const std::string_view name = first_word(row);
    if (name == "%YAML") {
        const std::string_view version = first_word(row.substr(name.size()));
        if (version == "1.1" || version == "1.2") {
            return {};
        }
        return fmt::format("YAML version '{}'; this program reads %YAML 1.1 and %YAML 1.2", version);
    }
    if (name == "%TAG") {
        return "a %TAG directive; a configuration file holds no tags";
    }
    return fmt::format("unknown directive '{}'; only %YAML 1.1 and %YAML 1.2 are taken", name);
}

struct RowRule {
    bool content = false;       // a row with content came before
    bool in_directives = true;  // no "---" and no content yet
};

// The problem of one row, or empty. The second-document rule is kept here
// rather than left to the YAML reader because its way of loading every
// document loops for ever on some inputs; a leading "---" is no second one.
std::string row_problem(std::string_view row, RowRule& rule) {
    if (rule.in_directives && row.starts_with('%')) {
        return directive_problem(row);
    }
    if (is_document_marker(row) && (rule.content || row.starts_with("..."))) {
        return "a second document; the file holds one configuration";
    }
    rule.in_directives = rule.in_directives && !row.starts_with("---") && !holds_content(row);
    rule.content = rule.content || holds_content(row);
    return {};
}

// Where flow brackets ([ and {) outside quotes and comments first nest
// deeper than MAX_FLOW_DEPTH: the YAML reader's own limit is far deeper and
// names no useful place.
std::optional<std::size_t> too_deep_at(std::string_view text) {
    std::size_t depth = 0;
    char quote = 0;
    bool comment = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n') {
            comment = false;
        } else if (comment) {
            continue;
        } else if (quote != 0) {
            quote = c == quote ? '\0' : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#' && (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t')) {
            comment = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_FLOW_DEPTH) {
                return at;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string decode_config_bytes(std::string_view bytes, const std::string& file) {
    if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)) ||
        bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
        throw error_at_start(file, "UTF-32 text");
    }
    if (bytes.starts_with(UTF8_BOM)) {
        return checked_utf8(bytes.substr(UTF8_BOM.size()), file);
    }
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) {
        return decoded_utf16(bytes.substr(2), bytes[0] == '\xFE', file);
    }
    if (const auto wide = wide_without_mark(bytes)) {
        throw error_at_start(file, *wide);
    }
    return checked_utf8(bytes, file);
}

void check_config_text(std::string_view text, const std::string& file) {
    for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
        if (at + 1 == text.size() || text[at + 1] != '\n') {
            throw error_after(text.substr(0, at), file,
                              "a line ends in CR alone (old Mac line ends); save the file with LF or CR LF line ends");
        }
    }
    if (const auto at = too_deep_at(text)) {
        throw error_after(
            text.substr(0, *at), file,
            fmt::format("lists nested deeper than {} levels; a configuration file nests two", MAX_FLOW_DEPTH));
    }
    RowRule rule;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view row = text.substr(start, end - start);
        if (const std::string problem = row_problem(row, rule); !problem.empty()) {
            throw error_after(text.substr(0, start), file, problem);
        }
        start = end + 1;
    }
}

std::string read_bounded_stream(std::istream& in, std::size_t limit, const std::string& file) {
    std::string bytes(limit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        throw ConfigFileError(file, 0, 0, "cannot be read");
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > limit) {
        throw ConfigFileError(file, 0, 0, fmt::format("is larger than {} bytes; not a configuration file", limit));
    }
    return bytes;
}

}  // namespace halvex::protocol
