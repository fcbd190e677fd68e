/*
 * Converts between an MsgConfig and its YAML file, with settings_table() deciding which keys
 * exist, which member names they accept and how they are stored. load_config_file and
 * read_config_stream fetch a limited number of bytes and both end in read_config_file. That
 * function decodes and checks the text, loads the YAML, refuses explicit tags and only then lets
 * read_document take the keys one by one. Problems found here are raised as ConfigFileError, with
 * a line and column when they lie in the text, and the first one ends the read. write_config_file
 * walks the same table to produce the text.
 */
#include "protocol/config_file/config_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include "protocol/config_file/config_file_bytes.hpp"
#include "protocol/config_file/config_file_hints.hpp"
#include "protocol/config_file/config_file_text.hpp"
#include "protocol/config_file/config_file_yaml.hpp"

namespace halvex::protocol {

namespace {

constexpr std::string_view FORMAT_KEY = "format";
constexpr std::string_view CURVE_KEY = "control_analog_in_characteristic";
constexpr std::string_view CURVE_COMMENT = "   # [v_in_mv, fan_power_percent]";

// Where a node stands in the file, counted from 1; a node without a place
// (yaml-cpp's null mark) is put at the file's start.
struct Place {
    std::size_t line = 1;
    std::size_t column = 1;
};

Place place_of(const YAML::Mark& mark) {
    if (mark.is_null()) {
        return {};
    }
    return {static_cast<std::size_t>(mark.line) + 1, static_cast<std::size_t>(mark.column) + 1};
}

// Collects views, not copies: the row's names must outlive the result.
std::vector<std::string_view> member_names(const SettingRow& setting) {
    std::vector<std::string_view> names;
    names.reserve(setting.members.size());
    for (const SettingMember& member : setting.members) {
        names.push_back(member.name);
    }
    return names;
}

// plain: the value was written without quotes, so a YAML tool may have
// turned a member name into it.
std::string not_a_member(const std::string& name, std::string_view enumeration,
                         const std::vector<std::string_view>& names, bool plain) {
    std::string problem = fmt::format("'{}' is not a member of {}", shown(name), enumeration);
    // The hint needs three things: an unquoted value, an enumeration with a name that YAML 1.1
    // reads differently, and a text from yaml_tool_hint. It then takes the place of the nearest
    // name: for an unquoted false where OFF is a member, the cause helps more than a similar
    // spelling. A quoted value goes straight to the nearest name.
    const bool has_yaml11_word = std::any_of(names.begin(), names.end(), yaml11_reads_otherwise);
    if (const std::string hint = yaml_tool_hint(name); plain && has_yaml11_word && !hint.empty()) {
        problem += "; " + hint;
    } else if (const auto nearest = nearest_name(name, names)) {
        problem += fmt::format("; did you mean {}?", *nearest);
    }
    return problem + fmt::format(" (one of {})", fmt::join(names, ", "));
}

// Wraps access to nodes so that a value is either returned checked or refused with the file name
// and the node's place. The other functions rely on this and use the results without testing them.
class Reader {
public:
    explicit Reader(const std::string& file) : _file(file) {}

    [[noreturn]] void refuse(const YAML::Node& node, const std::string& problem) const {
        refuse_at(node.Mark(), problem);
    }
    [[noreturn]] void refuse_at(const YAML::Mark& mark, const std::string& problem) const {
        const Place place = place_of(mark);
        throw ConfigFileError(_file, place.line, place.column, problem);
    }

    // Returns the characters without their quotes; whether there were any can be told only from
    // the node's tag, which member() looks at.
    [[nodiscard]] std::string scalar(const YAML::Node& node, std::string_view what) const {
        if (!node.IsScalar()) {
            refuse(node, fmt::format("expected {} here", what));
        }
        return node.Scalar();
    }

    [[nodiscard]] std::uint8_t member(const YAML::Node& node, const SettingRow& setting) const {
        const std::string name = scalar(node, fmt::format("a member name of {}", setting.enumeration));
        if (const SettingMember* member = setting.member_named(name)) {
            return member->value;
        }
        // yaml-cpp gives an unquoted scalar the tag "?" and a quoted one "!", which is how
        // not_a_member learns whether the value was plain.
        refuse(node, not_a_member(name, setting.enumeration, member_names(setting), node.Tag() == "?"));
    }

    // A whole number within 0 ... largest, else refused with what it measures.
    [[nodiscard]] std::uint32_t number(const YAML::Node& node, std::string_view what, std::uint32_t largest,
                                       std::string_view unit) const {
        const std::string text = scalar(node, fmt::format("a whole number for {}", what));
        // Refused because readers would disagree: 010 is ten here but eight in YAML 1.1. A lone 0
        // passes through the size test. Text with any other character, such as 0x10 or -05, skips
        // this and is judged below.
        if (text.size() > 1 && text[0] == '0' && text.find_first_not_of("0123456789") == std::string::npos) {
            refuse(node, fmt::format("{} '{}' has a leading zero, which YAML 1.1 readers take as octal; write {}", what,
                                     shown(text), shown(without_leading_zeros(text))));
        }
        std::int64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        // Trailing characters are tested before the range, so "25mV" is called not a whole number,
        // while a run of digits too long for 64 bits parses to its end and is reported as outside
        // the range.
        if (error == std::errc::invalid_argument || stop != end) {
            refuse(node, fmt::format("{} '{}' is not a whole number", what, shown(text)));
        }
        // On overflow value is still 0, so the error code must be part of this test. The check
        // against largest, itself 32 bits wide, makes the narrowing below lossless.
        if (error == std::errc::result_out_of_range || value < 0 || value > largest) {
            refuse(node, fmt::format("{} {} {} is outside 0-{} {}", what, shown(text), unit, largest, unit));
        }
        return static_cast<std::uint32_t>(value);
    }

    // YAML's explicit tags (!!float 25, !x BLDC) would make other readers
    // take a value as something else than this one does: none is taken.
    // The document was loaded without aliases and at most YAML_MAX_DEPTH
    // deep; the bound holds here too, for any document.
    void refuse_tags(const YAML::Node& node, std::size_t depth = 0) const {
        if (depth > YAML_MAX_DEPTH) {
            refuse(node, fmt::format("nested deeper than {} levels", YAML_MAX_DEPTH));
        }
        const std::string& tag = node.Tag();
        // These three are what yaml-cpp reports for nodes without a tag of their own: empty, "?"
        // for plain and "!" for quoted.
        if (!tag.empty() && tag != "?" && tag != "!") {
            refuse(node, fmt::format("explicit tag '{}'; write the value without a tag", shown(shown_tag(tag))));
        }
        // Keys are visited as well as values, since a tag can stand on either. A node is checked
        // before its children, so the outermost tag is the one reported.
        if (node.IsMap()) {
            for (const auto& entry : node) {
                refuse_tags(entry.first, depth + 1);
                refuse_tags(entry.second, depth + 1);
            }
        } else if (node.IsSequence()) {
            for (const YAML::Node& item : node) {
                refuse_tags(item, depth + 1);
            }
        }
    }

private:
    // yaml-cpp holds a tag such as !!float in its expanded form; this restores the short form the
    // user typed. Other tags are shown as they are.
    static std::string shown_tag(const std::string& tag) {
        constexpr std::string_view CORE_PREFIX = "tag:yaml.org,2002:";
        return tag.starts_with(CORE_PREFIX) ? "!!" + tag.substr(CORE_PREFIX.size()) : tag;
    }
    // "050" gives "50". A text of zeros alone has no other digit to start from, so "000" gives "0"
    // rather than an empty string.
    static std::string without_leading_zeros(const std::string& text) {
        const auto first = text.find_first_not_of('0');
        return first == std::string::npos ? "0" : text.substr(first);
    }

    // Refers to the caller's string, which must stay alive as long as the reader does.
    const std::string& _file;
};

// Accepts a list of exactly ANALOG_IN_POINTS pairs and checks them in order, voltage before fan
// power, so the first bad value from the top is the one reported.
ControlAnalogInCharacteristic read_curve(const YAML::Node& node, const Reader& reader) {
    if (!node.IsSequence()) {
        reader.refuse(node, "expected a list of five [v_in_mv, fan_power_percent] points");
    }
    if (node.size() != CanSettingsMsg::ANALOG_IN_POINTS) {
        reader.refuse(node, fmt::format("the curve has {} points; it needs exactly {}", node.size(),
                                        CanSettingsMsg::ANALOG_IN_POINTS));
    }
    std::vector<ControlAnalogInCharacteristicPoint> points;
    for (const YAML::Node& point : node) {
        if (!point.IsSequence() || point.size() != 2) {
            reader.refuse(point, "expected a point [v_in_mv, fan_power_percent]");
        }
        const std::uint32_t v_in_mv = reader.number(point[0], "voltage", CONFIG_FILE_MAX_V_IN_MV, "mV");
        // Compares with the last accepted point only, which is enough to keep the whole list in
        // non-falling order. Equal voltages pass: 500, 500, 800 is fine, 500, 800, 700 is refused
        // at 700.
        if (!points.empty() && v_in_mv < points.back().v_in_mv) {
            reader.refuse(point[0], fmt::format("voltage {} mV is lower than the point before ({} mV)", v_in_mv,
                                                points.back().v_in_mv));
        }
        const std::uint32_t power = reader.number(point[1], "fan power", CONFIG_FILE_MAX_FAN_POWER_PERCENT, "%");
        points.push_back({v_in_mv, power});
    }
    return ControlAnalogInCharacteristic(std::move(points));
}

// The value must match the expected text exactly, and nothing is stored, as the record has no
// field for it.
void read_format(const YAML::Node& value, const Reader& reader) {
    const std::string format = reader.scalar(value, fmt::format("'{}'", CONFIG_FILE_FORMAT));
    if (format != CONFIG_FILE_FORMAT) {
        reader.refuse(value,
                      fmt::format("unknown format '{}'; this program reads '{}'", shown(format), CONFIG_FILE_FORMAT));
    }
}

// Takes one key; false for a key no rule knows.
bool take_key(const std::string& key, const YAML::Node& value, MsgConfig& config, const Reader& reader) {
    if (key == FORMAT_KEY) {
        read_format(value, reader);
        return true;
    }
    if (key == CURVE_KEY) {
        config.control_analog_in_characteristic = read_curve(value, reader);
        return true;
    }
    // member() turns the name into the row's number and store puts it into the field. A wrong name
    // throws before store runs, leaving the field untouched.
    for (const SettingRow& setting : settings_table()) {
        if (key == setting.key) {
            setting.store(config, reader.member(value, setting));
            return true;
        }
    }
    return false;
}

// Serves both as the list of required keys and as the candidates for a spelling suggestion. A row
// added to settings_table() thereby becomes mandatory, and files without its key are refused.
std::vector<std::string_view> all_keys() {
    std::vector<std::string_view> keys{FORMAT_KEY};
    for (const SettingRow& setting : settings_table()) {
        keys.push_back(setting.key);
    }
    keys.push_back(CURVE_KEY);
    return keys;
}

// Text from the file passes through shown() before it enters a message; the suggested key comes
// from the program's own list and does not.
std::string unknown_key(const std::string& key) {
    const auto nearest = nearest_name(key, all_keys());
    return nearest ? fmt::format("unknown key '{}'; did you mean {}?", shown(key), *nearest)
                   : fmt::format("unknown key '{}'", shown(key));
}

// A member name as every YAML reader takes it: in quotes where a YAML 1.1
// reader would otherwise see a boolean, a null or a number (OFF is false
// to such a reader, and a script that loads and saves the file would hand
// back false).
std::string written_name(std::string_view name) {
    return yaml11_reads_otherwise(name) ? fmt::format("\"{}\"", name) : std::string(name);
}

// Takes the entries in file order, then looks for absent keys. The record is returned only when
// every key was seen exactly once with a valid value, which is why its initial contents do not
// matter.
MsgConfig read_document(const YAML::Node& document, const Reader& reader) {
    if (!document.IsMap()) {
        reader.refuse(document, fmt::format("expected keys such as 'format: {}'", CONFIG_FILE_FORMAT));
    }
    // Every key must be given, and each one overwrites its field.
    MsgConfig config;
    std::set<std::string> seen;
    for (const auto& entry : document) {
        const std::string key = reader.scalar(entry.first, "a key");
        // insert reports false for a key already taken; otherwise the later value would replace
        // the earlier one unnoticed.
        if (!seen.insert(key).second) {
            reader.refuse(entry.first, fmt::format("key '{}' is repeated", shown(key)));
        }
        // A bare "key:" would otherwise fail inside take_key with a message that does not name the
        // key.
        if (entry.second.IsNull()) {
            reader.refuse(entry.second, fmt::format("key '{}' has no value", shown(key)));
        }
        if (!take_key(key, entry.second, config, reader)) {
            reader.refuse(entry.first, unknown_key(key));
        }
    }
    // Reports the first absent key in the order of all_keys(), at the place of the map, because a
    // missing key has no place of its own.
    for (const std::string_view key : all_keys()) {
        if (seen.count(std::string(key)) == 0) {
            reader.refuse(document, fmt::format("key '{}' is missing", key));
        }
    }
    return config;
}

// The system's words where it gives any (an open that fails sets errno on
// every system this program runs on).
std::string unreadable(int error) {
    // Zero stands for no known cause and gives the bare sentence. Otherwise the number is read as
    // an errno value, which is what generic_category describes.
    return error == 0 ? std::string("cannot be read")
                      : fmt::format("cannot be read ({})", std::generic_category().message(error));
}

}  // namespace

// Rows follow the order of settings_table(), and comments must use the same order, one entry per
// row. An entry goes out unchanged after the "#", so it must not contain a line break.
std::string write_config_file(const MsgConfig& config, const SettingComments& comments) {
    std::string text = fmt::format("{}: {}\n", FORMAT_KEY, CONFIG_FILE_FORMAT);
    for (std::size_t i = 0; i < SETTING_COUNT; ++i) {
        const SettingRow& setting = settings_table()[i];
        // Quoting changes nothing for this program's own reader, as scalar() returns the text
        // without quotes: "OFF" and OFF store the same member.
        text += fmt::format("{}: {}", setting.key, written_name(setting.member_in(config).name));
        text += comments[i].empty() ? "\n" : fmt::format("  # {}\n", comments[i]);
    }
    text += fmt::format("{}:{}\n", CURVE_KEY, CURVE_COMMENT);
    for (const auto& point : config.control_analog_in_characteristic.points) {
        text += fmt::format("  - [{}, {}]\n", point.v_in_mv, point.fan_power_percent);
    }
    return text;
}

// The steps depend on each other: the checks and the parser work on the decoded text, not on the
// raw bytes. file_name is used for messages only; no file is opened here.
MsgConfig read_config_file(std::string_view bytes, const std::string& file_name, const ConfigReadPoll& poll) {
    const Reader reader(file_name);
    const std::string text = decode_config_bytes(bytes, file_name);
    check_config_text(text, file_name);
    YAML::Node document;
    try {
        // The handlers run from special to general. DeepRecursion derives from ParserException, so
        // placed after it, its own message would never be used.
        document = load_plain_yaml(text, poll);
    } catch (const YamlShapeError& error) {
        reader.refuse_at(error.mark, error.what());
    } catch (const YAML::DeepRecursion& error) {
        reader.refuse_at(error.mark, "nested too deep for the YAML reader; a configuration file nests three levels");
    } catch (const YAML::ParserException& error) {
        reader.refuse_at(error.mark, fmt::format("not valid YAML: {}", error.msg));
    } catch (const YAML::Exception& error) {
        reader.refuse_at(error.mark, fmt::format("not valid YAML: {}", error.msg));
    }
    // An undefined or null root has no entries to point at; the null mark places the message at
    // 1:1.
    if (!document.IsDefined() || document.IsNull()) {
        reader.refuse_at(YAML::Mark::null_mark(), "the file holds no settings");
    }
    // Covers the whole tree before any key is taken, so a tag on the last line is reported ahead
    // of an unknown key on the first. It also leaves member() with only the plain and quoted marks
    // to tell apart.
    reader.refuse_tags(document);
    return read_document(document, reader);
}

MsgConfig load_config_file(const std::filesystem::path& path, const ConfigReadPoll& poll) {
    // UTF-8 on every system: path::string() fails on Windows for names
    // outside the ANSI code page.
    const std::u8string utf8 = path.u8string();
    const std::string file_name(utf8.begin(), utf8.end());
    const FileBytes file = read_regular_file(path, CONFIG_FILE_MAX_BYTES);
    switch (file.problem) {
        case FileProblem::NONE:
            return read_config_file(file.bytes, file_name, poll);
        case FileProblem::NOT_REGULAR:
            throw ConfigFileError(file_name, 0, 0, "is not a regular file");
        case FileProblem::TOO_LARGE:
            throw ConfigFileError(
                file_name, 0, 0,
                fmt::format("is larger than {} bytes; not a configuration file", CONFIG_FILE_MAX_BYTES));
        default:
            throw ConfigFileError(file_name, 0, 0, unreadable(file.error));
    }
}

// For input that has no path, under the same size limit as a file. The bytes are a temporary that
// lives until the call returns, long enough for the view read_config_file takes.
MsgConfig read_config_stream(std::istream& in, const std::string& file_name, const ConfigReadPoll& poll) {
    return read_config_file(read_bounded_stream(in, CONFIG_FILE_MAX_BYTES, file_name), file_name, poll);
}

}  // namespace halvex::protocol
