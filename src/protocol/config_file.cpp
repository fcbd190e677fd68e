/*
 * Reads and writes the YAML form of an MsgConfig: one format key, eight settings given by member
 * name, and an analog input curve. load_config_file checks the path and hands its bytes to
 * read_config_file, which rules out a second document, parses the text with yaml-cpp and passes
 * the root node to read_document. Each key goes through take_key to the format check, the curve
 * reader or a row of SETTING_FIELDS. A refusal leaves as a ConfigFileError, with a place where
 * there is one, so no partly filled record is returned. write_config_file goes the other way over
 * the same table.
 */
#include "protocol/config_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <yaml-cpp/yaml.h>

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

// Turns nodes into checked values. A getter either returns a usable value or throws through
// refuse_at, so its callers need no failure branch.
class Reader {
public:
    explicit Reader(const std::string& file) : _file(file) {}

    [[noreturn]] void refuse(const YAML::Node& node, std::string problem) const {
        refuse_at(node.Mark(), std::move(problem));
    }
    [[noreturn]] void refuse_at(const YAML::Mark& mark, std::string problem) const {
        const Place place = place_of(mark);
        throw ConfigFileError(_file, place.line, place.column, std::move(problem));
    }

    // The parser has already removed quotes, so "25" and 25 both reach number() as the same two
    // characters. A list, a map or a null is refused, with what completing the message.
    [[nodiscard]] std::string scalar(const YAML::Node& node, std::string_view what) const {
        if (!node.IsScalar()) {
            refuse(node, fmt::format("expected {} here", what));
        }
        return node.Scalar();
    }

    // from_name reports a bad name without a position, so its error is replaced by one that points
    // at the node and lists the accepted names. No return is needed after the handler because
    // refuse always throws.
    template <WireEnum E>
    [[nodiscard]] E member(const YAML::Node& node) const {
        const std::string name = scalar(node, fmt::format("a member name of {}", enum_name<E>()));
        try {
            return from_name<E>(name);
        } catch (const InvalidValueError&) {
            std::vector<std::string_view> names;
            for (const EnumMember<E>& entry : EnumTraits<E>::TABLE) {
                names.push_back(entry.name);
            }
            refuse(node,
                   fmt::format("'{}' is not a member of {} (one of {})", name, enum_name<E>(), fmt::join(names, ", ")));
        }
    }

    // A whole number within 0 ... largest, else refused with what it measures.
    [[nodiscard]] std::uint32_t number(const YAML::Node& node, std::string_view what, std::uint32_t largest,
                                       std::string_view unit) const {
        const std::string text = scalar(node, fmt::format("a whole number for {}", what));
        std::int64_t value = 0;
        const char* end = text.data() + text.size();
        // from_chars takes a minus sign but no plus sign or leading blank. For "12.5" it stops at
        // the point, short of end, so the text is refused as not whole; "-3" parses fully and
        // falls to the range check below.
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error == std::errc::invalid_argument || stop != end) {
            refuse(node, fmt::format("{} '{}' is not a whole number", what, text));
        }
        // Overflow must be tested together with the range: from_chars leaves value at 0 for a
        // number too big for 64 bits, and 0 would pass as valid. The 64-bit value also makes the
        // comparison with largest exact.
        if (error == std::errc::result_out_of_range || value < 0 || value > largest) {
            refuse(node, fmt::format("{} {} {} is outside 0-{} {}", what, text, unit, largest, unit));
        }
        return static_cast<std::uint32_t>(value);
    }

private:
    // Only a reference: the string given to the constructor must outlive the reader, so never
    // construct one from a temporary.
    const std::string& _file;
};

template <auto Field>
using FieldType = std::remove_cvref_t<decltype(std::declval<MsgConfig&>().*Field)>;

// Each instance of this template and of take_field is a plain function with the same signature
// whatever the field's enumeration, which lets fields of different types share one table.
template <auto Field>
std::string_view name_of_field(const MsgConfig& config) {
    return name_of(config.*Field);
}

template <auto Field>
void take_field(MsgConfig& config, const YAML::Node& value, const Reader& reader) {
    config.*Field = reader.member<FieldType<Field>>(value);
}

struct SettingField {
    std::string_view key;
    std::string_view (*name)(const MsgConfig&);
    void (*take)(MsgConfig&, const YAML::Node&, const Reader&);
};

// Pairs a key with a field purely by position. The index must be that of the field's own key in
// CONFIG_FILE_SETTING_KEYS; a wrong one still compiles and stores the value in another field.
template <auto Field>
constexpr SettingField field(std::size_t index) {
    return {CONFIG_FILE_SETTING_KEYS[index], &name_of_field<Field>, &take_field<Field>};
}

// The order here is also the order of the written rows, of setting_member_names and of the
// comments passed to write_config_file, so moving a row means moving all of them.
constexpr std::array<SettingField, CONFIG_FILE_SETTINGS> SETTING_FIELDS{
    field<&MsgConfig::control_motor_type>(0),     field<&MsgConfig::control_input>(1),
    field<&MsgConfig::control_temp_preset>(2),    field<&MsgConfig::control_fuse_setting>(3),
    field<&MsgConfig::control_bldc_1_setting>(4), field<&MsgConfig::control_bldc_2_setting>(5),
    field<&MsgConfig::control_relay_setting>(6),  field<&MsgConfig::control_pwm_in_polarity>(7),
};

// Checks the shape before the content: a list, the exact number of points, two values in each. The
// curve is built only after the last point has passed.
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
        // Voltages may repeat but not fall: 1000 after 1000 is accepted, 900 after 1000 is
        // refused. The empty test guards back(), which is undefined on an empty vector.
        if (!points.empty() && v_in_mv < points.back().v_in_mv) {
            reader.refuse(point[0], fmt::format("voltage {} mV is lower than the point before ({} mV)", v_in_mv,
                                                points.back().v_in_mv));
        }
        const std::uint32_t power = reader.number(point[1], "fan power", CONFIG_FILE_MAX_FAN_POWER_PERCENT, "%");
        points.push_back({v_in_mv, power});
    }
    return ControlAnalogInCharacteristic(std::move(points));
}

// Only checks, stores nothing. Keys are taken in file order, so a bad setting written above the
// format line is reported before a wrong format is.
void read_format(const YAML::Node& value, const Reader& reader) {
    const std::string format = reader.scalar(value, fmt::format("'{}'", CONFIG_FILE_FORMAT));
    if (format != CONFIG_FILE_FORMAT) {
        reader.refuse(value, fmt::format("unknown format '{}'; this program reads '{}'", format, CONFIG_FILE_FORMAT));
    }
}

// Any member will do: every key must be given, and each one overwrites.
MsgConfig blank_record() {
    return MsgConfig(MsgConfigStatus::STATUS_OK, ControlMotorType::DC, ControlInput::NTC,
                     ControlTemperaturePreset::TEMP_100_150, ControlFuseSetting::AMPS_6_0, ControlBldcSetting::OFF,
                     ControlBldcSetting::OFF, ControlRelaySetting::DISABLED, ControlPwmInPolarity::NORMAL,
                     ControlAnalogInCharacteristic());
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
    // The row's take function reads the value as its own field's enumeration. A bad value throws
    // from there, so false keeps the single meaning of an unknown key.
    for (const SettingField& setting : SETTING_FIELDS) {
        if (key == setting.key) {
            setting.take(config, value, reader);
            return true;
        }
    }
    return false;
}

bool is_document_marker(std::string_view row) {
    // "---" alone or followed by a blank counts, "----" does not. starts_with guarantees three
    // characters and the size test comes first, so row[3] is read only when it exists.
    return (row.starts_with("---") || row.starts_with("...")) &&
           (row.size() == 3 || row[3] == ' ' || row[3] == '\t' || row[3] == '\r');
}

// Neither blank nor a comment.
bool holds_content(std::string_view row) {
    // The carriage return is in the set because rows are cut at the line feed alone: an empty row
    // of a CRLF file still holds one.
    const auto first = row.find_first_not_of(" \t\r");
    return first != std::string_view::npos && row[first] != '#';
}

// The line (from 1) of a marker that ends the first document or starts
// another. Found in the text because the YAML reader's own way to load every
// document loops for ever on some inputs; a leading "---" is no second one.
std::optional<std::size_t> second_document_line(std::string_view text) {
    bool content = false;
    std::size_t line = 1;
    for (std::size_t start = 0; start < text.size(); ++line) {
        // Without a final line feed, find gives npos and the row runs to the end of the text;
        // start then passes the size and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view row = text.substr(start, end - start);
        // Tested before content is updated, as a marker row itself counts as content: in "---",
        // "format: x", "---" the first row passes and 3 is returned. A "..." is reported wherever
        // it stands, even as the last row.
        if (is_document_marker(row) && (content || row.starts_with("..."))) {
            return line;
        }
        content = content || holds_content(row);
        start = end + 1;
    }
    return std::nullopt;
}

MsgConfig read_document(const YAML::Node& document, const Reader& reader) {
    if (!document.IsMap()) {
        reader.refuse(document, fmt::format("expected keys such as 'format: {}'", CONFIG_FILE_FORMAT));
    }
    MsgConfig config = blank_record();
    std::set<std::string> seen;
    for (const auto& entry : document) {
        const std::string key = reader.scalar(entry.first, "a key");
        // Without this check a repeated key would silently overwrite the value taken first.
        if (!seen.insert(key).second) {
            reader.refuse(entry.first, fmt::format("key '{}' is repeated", key));
        }
        // Covers a key with nothing after its colon. Caught before take_key so that the message
        // can name the key.
        if (entry.second.IsNull()) {
            reader.refuse(entry.second, fmt::format("key '{}' has no value", key));
        }
        if (!take_key(key, entry.second, config, reader)) {
            reader.refuse(entry.first, fmt::format("unknown key '{}'", key));
        }
    }
    // Checked after the loop, since keys may come in any order. The first one absent in this order
    // is reported, at the place of the whole map.
    std::vector<std::string_view> required{FORMAT_KEY};
    required.insert(required.end(), CONFIG_FILE_SETTING_KEYS.begin(), CONFIG_FILE_SETTING_KEYS.end());
    required.push_back(CURVE_KEY);
    for (const std::string_view key : required) {
        if (seen.count(std::string(key)) == 0) {
            reader.refuse(document, fmt::format("key '{}' is missing", key));
        }
    }
    return config;
}

}  // namespace

ConfigFileError::ConfigFileError(std::string file, std::size_t line, std::size_t column, std::string problem)
    : InvalidValueError(line == 0 ? fmt::format("{}: {}", file, problem)
                                  : fmt::format("{}:{}:{}: {}", file, line, column, problem)),
      _file(std::move(file)),
      _line(line),
      _column(line == 0 ? 0 : column),
      _problem(std::move(problem)) {}

std::array<std::string_view, CONFIG_FILE_SETTINGS> setting_member_names(const MsgConfig& config) {
    std::array<std::string_view, CONFIG_FILE_SETTINGS> names;
    for (std::size_t i = 0; i < SETTING_FIELDS.size(); ++i) {
        names[i] = SETTING_FIELDS[i].name(config);
    }
    return names;
}

// comments[i] belongs to row i, and an empty one adds nothing. Comments are written as given, so
// each must fit on one line; a line break would put its remainder into the YAML as content.
std::string write_config_file(const MsgConfig& config, const SettingComments& comments) {
    std::string text = fmt::format("{}: {}\n", FORMAT_KEY, CONFIG_FILE_FORMAT);
    const auto names = setting_member_names(config);
    for (std::size_t i = 0; i < SETTING_FIELDS.size(); ++i) {
        text += fmt::format("{}: {}", SETTING_FIELDS[i].key, names[i]);
        text += comments[i].empty() ? "\n" : fmt::format("  # {}\n", comments[i]);
    }
    text += fmt::format("{}:{}\n", CURVE_KEY, CURVE_COMMENT);
    for (const auto& point : config.control_analog_in_characteristic.points) {
        text += fmt::format("  - [{}, {}]\n", point.v_in_mv, point.fan_power_percent);
    }
    return text;
}

MsgConfig read_config_file(std::string_view text, const std::string& file_name) {
    const Reader reader(file_name);
    // Has to come before the parse: YAML::Load returns the first document only and would drop the
    // rest without a word.
    if (const auto line = second_document_line(text)) {
        throw ConfigFileError(file_name, *line, 1, "a second document; the file holds one configuration");
    }
    YAML::Node document;
    try {
        document = YAML::Load(std::string(text));
    } catch (const YAML::ParserException& error) {
        reader.refuse_at(error.mark, fmt::format("not valid YAML: {}", error.msg));
    } catch (const YAML::Exception& error) {
        reader.refuse_at(error.mark, fmt::format("not valid YAML: {}", error.msg));
    }
    if (!document.IsDefined() || document.IsNull()) {
        reader.refuse_at(YAML::Mark::null_mark(), "the file holds no settings");
    }
    return read_document(document, reader);
}

MsgConfig load_config_file(const std::filesystem::path& path) {
    // UTF-8 on every system: path::string() fails on Windows for names
    // outside the ANSI code page.
    const std::u8string utf8 = path.u8string();
    const std::string file_name(utf8.begin(), utf8.end());
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) {
        throw ConfigFileError(file_name, 0, 0, fmt::format("cannot be read ({})", error.message()));
    }
    // Refused before anything is opened, so a directory or a pipe is never read. status follows
    // symbolic links, so a link to a regular file passes.
    if (!std::filesystem::is_regular_file(status)) {
        throw ConfigFileError(file_name, 0, 0, "is not a regular file");
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        throw ConfigFileError(file_name, 0, 0, fmt::format("cannot be read ({})", error.message()));
    }
    if (size > CONFIG_FILE_MAX_BYTES) {
        throw ConfigFileError(file_name, 0, 0,
                              fmt::format("is larger than {} bytes; not a configuration file", CONFIG_FILE_MAX_BYTES));
    }
    // Needs its own path: inserting an empty stream buffer sets the failbit on content, and the
    // check below would call an empty file unreadable instead of reporting that it holds no
    // settings.
    if (size == 0) {
        return read_config_file({}, file_name);
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    // Tests both ends of the copy: file is false when the open failed, content when nothing could
    // be inserted.
    if (!file || content.fail()) {
        throw ConfigFileError(file_name, 0, 0, "cannot be read");
    }
    return read_config_file(content.str(), file_name);
}

}  // namespace halvex::protocol
