#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "protocol/config_file/config_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "protocol/config_file/config_file_hints.hpp"
#include "support/example_config_file.hpp"
#include "support/example_record.hpp"
#include "support/temp_dir.hpp"

namespace halvex::protocol {
namespace {

const std::string& EXAMPLE = testing::EXAMPLE_CONFIG_FILE;

// The example with the first occurrence of from replaced by to.
std::string edited(const std::string& from, const std::string& to) {
    std::string text = EXAMPLE;
    // A from that no longer occurs in the example is recorded as a failure naming it; replace then
    // throws std::out_of_range, since npos lies beyond the text. A case thus cannot quietly run on
    // the unedited example.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(ConfigFileTest, ReadsTheExampleLayout) {
    EXPECT_EQ(read_config_file(EXAMPLE, "a.yaml"), testing::example_record());
}

TEST(ConfigFileTest, WritesExactlyTheExampleLayoutWithoutComments) {
    // OFF in quotes: a YAML 1.1 reader would take it as false.
    EXPECT_EQ(write_config_file(testing::example_record()),
              edited("control_bldc_2_setting: OFF", "control_bldc_2_setting: \"OFF\""));
}

TEST(ConfigFileTest, WritesEachCommentAfterItsSettingAndReadsItBack) {
    MsgConfig record = testing::example_record();
    // Two points share 1234 mV, a vertical step in the curve, and both must survive the round trip
    // in their order.
    record.control_analog_in_characteristic.points = {{0, 10}, {1234, 10}, {1234, 55}, {4999, 99}, {5000, 100}};
    record.config_status = MsgConfigStatus::STATUS_BUSY;  // never written
    // The degree sign and the en dash (U+2013) are outside ASCII, so reading back also proves that
    // such comments do not disturb the settings.
    const SettingComments comments{"BLDC", "0-5V sensor",    "120 ~ 170 [°F]", "20 [A]", "On \xE2\x80\x93 Normal",
                                   "Off",  "Drive Positive", "Normal"};
    const std::string text = write_config_file(record, comments);
    EXPECT_NE(text.find("control_fuse_setting: AMPS_20_4  # 20 [A]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  - [1234, 55]\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("STATUS"), std::string::npos) << text;
    // The text holds no status, so the record read back is expected with STATUS_OK, not with the
    // STATUS_BUSY set before writing.
    record.config_status = MsgConfigStatus::STATUS_OK;
    EXPECT_EQ(read_config_file(text, "b.yaml"), record);
}

TEST(ConfigFileTest, TakesKeysInAnyOrderAndQuotedValues) {
    // The format line moves from first to last and gains double quotes, while the motor type gets
    // single quotes. The 5 in the replace below covers BLDC and its line end.
    std::string text = edited("format: halvex-config 1\n", "");
    text += "format: \"halvex-config 1\"\n";
    text = text.replace(text.find("BLDC\n"), 5, "'BLDC'\n");
    EXPECT_EQ(read_config_file(text, "c.yaml"), testing::example_record());
}

// One text the reader must refuse and where it must place the fault. Lines and columns count from
// 1; a fault of the text as a whole, such as a missing key, is expected at 1:1.
struct BadFile {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* name;
    std::string text;
    std::size_t line;
    std::size_t column;
    const char* problem;  // part of the message
};

// GoogleTest prints a parameter through this operator; without it, the output would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const BadFile& bad) { return out << bad.name; }

class ConfigFileRefusalTest : public ::testing::TestWithParam<BadFile> {};

// Runs once for each BadFile of every table instantiated on this class, so a new refusal needs
// just a new table row.
TEST_P(ConfigFileRefusalTest, NamesFileLineColumnAndFault) {
    const BadFile& bad = GetParam();
    try {
        (void)read_config_file(bad.text, "line7.yaml");
        // Reached only if the read returned without throwing. An exception of another type is not
        // caught here and fails the test through GoogleTest.
        FAIL() << "accepted";
    } catch (const ConfigFileError& error) {
        EXPECT_EQ(error.file(), "line7.yaml");
        EXPECT_EQ(error.line(), bad.line) << error.what();
        EXPECT_EQ(error.column(), bad.column) << error.what();
        EXPECT_NE(error.problem().find(bad.problem), std::string::npos) << error.what();
        // rfind with start 0 can match only at the beginning, so a result of 0 means that the
        // message starts with file and line, as in "line7.yaml:5:".
        EXPECT_EQ(std::string(error.what()).rfind("line7.yaml:" + std::to_string(bad.line) + ":", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, ConfigFileRefusalTest,
    ::testing::Values(
        BadFile{"empty", "", 1, 1, "no settings"}, BadFile{"comment_only", "# nothing\n", 1, 1, "no settings"},
        BadFile{"not_a_mapping", "- 1\n- 2\n", 1, 1, "expected keys"},
        BadFile{"not_yaml", edited("control_input: ANALOG_CHANNEL", "control_input: [ANALOG"), 4, 20, "not valid YAML"},
        BadFile{"missing_key", edited("control_relay_setting: DRIVE_POSITIVE\n", ""), 1, 1,
                "'control_relay_setting' is missing"},
        BadFile{"missing_format", edited("format: halvex-config 1\n", ""), 1, 1, "'format' is missing"},
        BadFile{"missing_curve", EXAMPLE.substr(0, EXAMPLE.find("control_analog")), 1, 1,
                "'control_analog_in_characteristic' is missing"},
        BadFile{"unknown_key", EXAMPLE + "control_colour: RED\n", 16, 1, "unknown key 'control_colour'"},
        BadFile{"misspelt_key", edited("control_fuse_setting", "control_fuse_settings"), 5, 1,
                "unknown key 'control_fuse_settings'"},
        BadFile{"repeated_key", EXAMPLE + "control_input: PWM\n", 16, 1, "key 'control_input' is repeated"},
        BadFile{"no_value", edited("control_input: ANALOG_CHANNEL", "control_input:"), 4, 1, "has no value"},
        BadFile{"unknown_member", edited("AMPS_20_4", "AMPS_20_5"), 5, 23,
                "'AMPS_20_5' is not a member of ControlFuseSetting"},
        BadFile{"member_in_lower_case", edited("BLDC\n", "bldc\n"), 2, 21, "not a member of ControlMotorType"},
        BadFile{"display_text_for_member", edited("DRIVE_POSITIVE", "Drive Positive"), 8, 24,
                "not a member of ControlRelaySetting"},
        BadFile{"list_for_member", edited("ON_POLARITY_NORMAL", "[ON_POLARITY_NORMAL]"), 6, 25,
                "a member name of ControlBldcSetting"},
        BadFile{"other_format", edited("halvex-config 1", "halvex-config 2"), 1, 9, "unknown format 'halvex-config 2'"},
        BadFile{"four_points", edited("  - [5000, 100]\n", ""), 11, 3, "has 4 points"},
        BadFile{"six_points", EXAMPLE + "  - [5000, 100]\n", 11, 3, "has 6 points"},
        BadFile{"curve_not_a_list",
                edited("  - [0, 0]\n  - [1250, 25]\n  - [2500, 50]\n  - [3750, 75]\n  - [5000, 100]\n", "  0: 0\n"), 11,
                3, "expected a list of five"},
        BadFile{"point_of_three", edited("[1250, 25]", "[1250, 25, 1]"), 12, 5, "expected a point"},
        BadFile{"voltage_too_high", edited("[5000, 100]", "[5001, 100]"), 15, 6, "voltage 5001 mV is outside 0-5000"},
        BadFile{"voltage_negative", edited("[0, 0]", "[-1, 0]"), 11, 6, "voltage -1 mV is outside 0-5000"},
        BadFile{"voltage_huge", edited("[0, 0]", "[99999999999999999999999, 0]"), 11, 6, "is outside 0-5000"},
        BadFile{"voltage_falls", edited("[2500, 50]", "[1000, 50]"), 13, 6,
                "voltage 1000 mV is lower than the point before (1250 mV)"},
        BadFile{"voltage_in_volts", edited("[1250, 25]", "[1.25, 25]"), 12, 6, "voltage '1.25' is not a whole number"},
        BadFile{"power_too_high", edited("[3750, 75]", "[3750, 101]"), 14, 12, "fan power 101 % is outside 0-100"},
        BadFile{"power_hexadecimal", edited("[3750, 75]", "[3750, 0x4B]"), 14, 12, "'0x4B' is not a whole number"},
        BadFile{"second_document", EXAMPLE + "---\nformat: halvex-config 1\n", 16, 1, "a second document"},
        BadFile{"end_marker_then_more", EXAMPLE + "...\n", 16, 1, "a second document"}),
    [](const auto& info) { return std::string(info.param.name); });

// The example in UTF-16 (the characters it holds are all below U+10000).
std::string utf16(const std::string& utf8, bool big_endian) {
    // The byte order mark comes first, U+FEFF in the chosen byte order; the reader needs it to
    // accept UTF-16.
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length of the sequence. Only one to three bytes are handled,
        // because each character becomes a single 16-bit unit and no surrogate pairs are made. The
        // input must be well-formed, as continuation bytes are taken unchecked.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        // The mask strips the length bits from the lead byte, and each continuation byte then adds
        // six bits. For the degree sign, C2 B0: 0xC2 & 0x1F is 2, shifted by six it is 0x80, and
        // 0x30 from the second byte makes 0xB0.
        unsigned code = length == 1 ? lead : lead & (length == 2 ? 0x1FU : 0x0FU);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6U) | (static_cast<unsigned char>(utf8[i + k]) & 0x3FU);
        }
        i += length;
        const char high = static_cast<char>(code >> 8U);
        const char low = static_cast<char>(code & 0xFFU);
        // U+00B0 is written as 00 B0 in big-endian order and as B0 00 in little-endian order.
        out += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// The literal is split before F because a hex escape takes every hex digit that follows: \xB0F
// would be read as one escape. The sign makes the decoding matter, as its bytes differ between
// UTF-8 and UTF-16.
const std::string COMMENTED = edited("TEMP_120_170",
                                     "TEMP_120_170  # 120 ~ 170 [\xC2\xB0"
                                     "F]");

// Every form must give the same record, so neither the mark nor a %YAML 1.1 or 1.2 directive may
// leave a trace in the settings. A comment ahead of the directive is allowed too.
TEST(ConfigFileTest, ReadsUtf8WithOrWithoutMarkAndUtf16WithOne) {
    const std::pair<const char*, std::string> cases[] = {
        {"utf8", COMMENTED},
        {"utf8_bom", "\xEF\xBB\xBF" + COMMENTED},
        {"utf16_le", utf16(COMMENTED, false)},
        {"utf16_be", utf16(COMMENTED, true)},
        {"utf16_crlf", utf16(edited("\n", "\r\n"), false)},
        {"yaml_1_1", "%YAML 1.1\n---\n" + COMMENTED},
        {"yaml_1_2", "# saved by hand\n%YAML 1.2   # the version\n---\n" + COMMENTED},
        {"crlf", edited("\n", "\r\n")},
    };
    for (const auto& [name, bytes] : cases) {
        // Caught inside the loop, so that one refused form is reported by name and the remaining
        // forms still run.
        try {
            EXPECT_EQ(read_config_file(bytes, "u.yaml"), testing::example_record()) << name;
        } catch (const ConfigFileError& error) {
            ADD_FAILURE() << name << ": " << error.what();
        }
    }
}

// Drops the two bytes of the mark and leaves plain little-endian units, each ASCII character
// followed by a zero byte.
std::string utf16_le_without_mark(const std::string& text) { return utf16(text, false).substr(2); }

// Columns count characters, not bytes: the bad member in UTF-16 is at 5:23, as in UTF-8. The
// little-endian UTF-32 mark begins with the UTF-16 one, FF FE, so the two zero bytes after it must
// decide. The Latin-1 byte is at 49 because the value starts at 22 and 27 characters precede the
// byte. The lone surrogate follows the nine characters of "format: x", hence 10. Strings holding
// zero bytes are built with an explicit length, since a plain literal would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ConfigFileRefusalTest,
    ::testing::Values(
        // Every rule sees the decoded text: a second configuration in UTF-16 is
        // found as in UTF-8.
        BadFile{"utf16_second_document", utf16(EXAMPLE + "---\n" + EXAMPLE, false), 16, 1, "a second document"},
        BadFile{"utf16_bad_member", utf16(edited("AMPS_20_4", "AMPS_20_5"), true), 5, 23, "'AMPS_20_5' is not"},
        BadFile{"utf32_le", "\xFF\xFE" + std::string(2, '\0') + "f" + std::string(3, '\0'), 1, 1,
                "UTF-32 text; save the file as UTF-8"},
        BadFile{"utf32_be", std::string(2, '\0') + "\xFE\xFF" + std::string(3, '\0') + "f", 1, 1, "UTF-32 text"},
        BadFile{"utf32_without_mark", std::string("f") + std::string(3, '\0') + "o" + std::string(3, '\0'), 1, 1,
                "UTF-32 text; save the file as UTF-8"},
        BadFile{"utf16_without_mark", utf16_le_without_mark(EXAMPLE), 1, 1,
                "UTF-16 text without a byte order mark; save the file as UTF-8"},
        BadFile{"utf16_odd_length", utf16(EXAMPLE, false) + "x", 1, 1, "odd number of bytes"},
        BadFile{"utf16_lone_surrogate",
                utf16("format: x", false) + std::string("\x00\xD8", 2) + utf16("y", false).substr(2), 1, 10,
                "a lone surrogate in UTF-16 text"},
        BadFile{"latin1_comment",
                edited("TEMP_120_170",
                       "TEMP_120_170  # 120 ~ 170 [\xB0"
                       "F]"),
                4, 49, "byte 0xB0 is not UTF-8; save the file as UTF-8"},
        BadFile{"overlong_utf8",
                edited("OFF",
                       "O\xC1\x86"
                       "F"),
                7, 26, "byte 0xC1 is not UTF-8"},
        BadFile{"nul_character", edited("OFF", std::string("O\0F", 3)), 7, 26, "a NUL character"},
        BadFile{"cr_line_ends", edited("\n", "\r"), 1, 24, "CR alone (old Mac line ends)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The edges of each row of the table of well-formed UTF-8 sequences, in a
// comment of the first line.
struct Utf8Case {
    const char* name;
    // A single sequence, or the start of one cut short; the test puts the line end directly behind
    // it.
    std::string bytes;
    bool well_formed;
};

std::ostream& operator<<(std::ostream& out, const Utf8Case& c) { return out << c.name; }

class ConfigFileUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ConfigFileUtf8Test, TakesExactlyTheWellFormedSequences) {
    const Utf8Case& c = GetParam();
    const std::string text = "# " + c.bytes + "\n" + EXAMPLE;
    try {
        EXPECT_EQ(read_config_file(text, "u8.yaml"), testing::example_record());
        // An ill-formed sequence that is let through fails here, as nothing was thrown; a
        // well-formed one that is refused fails in the handler below.
        EXPECT_TRUE(c.well_formed) << "accepted";
    } catch (const ConfigFileError& error) {
        EXPECT_FALSE(c.well_formed) << error.what();
        EXPECT_EQ(error.line(), 1u) << error.what();
        EXPECT_EQ(error.column(), 3u) << error.what();
        // The message names the first byte of the sequence even where a later one is at fault: E0
        // 9F BF is reported as 0xE0. The cast keeps bytes from 0x80 up from being formatted as
        // negative numbers where char is signed.
        EXPECT_NE(
            error.problem().find(fmt::format("byte 0x{:02X} is not UTF-8", static_cast<unsigned char>(c.bytes[0]))),
            std::string::npos)
            << error.what();
    }
}

// Each accepted pair marks the ends of a range, and the refused rows step just past them. E0 9F BF
// would decode to U+07FF, which fits in two bytes and is therefore overlong; ED A0 80 would be
// U+D800, the first surrogate; F4 90 80 80 would be U+110000, one beyond the last code point. In
// the rows named cut, the line end stands where a continuation byte is due.
INSTANTIATE_TEST_SUITE_P(
    WellFormedTable, ConfigFileUtf8Test,
    ::testing::Values(
        Utf8Case{"ascii_7F", "\x7F", true}, Utf8Case{"C2_80", "\xC2\x80", true}, Utf8Case{"DF_BF", "\xDF\xBF", true},
        Utf8Case{"E0_A0_80", "\xE0\xA0\x80", true}, Utf8Case{"E0_BF_BF", "\xE0\xBF\xBF", true},
        Utf8Case{"E1_80_80", "\xE1\x80\x80", true}, Utf8Case{"EC_BF_BF", "\xEC\xBF\xBF", true},
        Utf8Case{"ED_80_80", "\xED\x80\x80", true}, Utf8Case{"ED_9F_BF", "\xED\x9F\xBF", true},
        Utf8Case{"EE_80_80", "\xEE\x80\x80", true}, Utf8Case{"EF_BF_BF", "\xEF\xBF\xBF", true},
        Utf8Case{"F0_90_80_80", "\xF0\x90\x80\x80", true}, Utf8Case{"F0_BF_BF_BF", "\xF0\xBF\xBF\xBF", true},
        Utf8Case{"F1_80_80_80", "\xF1\x80\x80\x80", true}, Utf8Case{"F3_BF_BF_BF", "\xF3\xBF\xBF\xBF", true},
        Utf8Case{"F4_80_80_80", "\xF4\x80\x80\x80", true}, Utf8Case{"F4_8F_BF_BF", "\xF4\x8F\xBF\xBF", true},
        // Lead bytes of no row.
        Utf8Case{"lone_continuation_80", "\x80", false}, Utf8Case{"lone_continuation_BF", "\xBF", false},
        Utf8Case{"C0_overlong", "\xC0\x80", false}, Utf8Case{"C1_overlong", "\xC1\xBF", false},
        Utf8Case{"F5", "\xF5\x80\x80\x80", false}, Utf8Case{"F7", "\xF7\xBF\xBF\xBF", false},
        Utf8Case{"F8", "\xF8\x88\x80\x80\x80", false}, Utf8Case{"F9", "\xF9\x9C\x90\x91", false},
        Utf8Case{"FA_found_by_fuzzing", "\xFA\x9C\x90\x91", false}, Utf8Case{"FB", "\xFB\x9C\x90\x91", false},
        Utf8Case{"FC", "\xFC\x84\x80\x80\x80\x80", false}, Utf8Case{"FE", "\xFE\x80", false},
        Utf8Case{"FF", "\xFF\x80", false},
        // Second bytes outside their row's range.
        Utf8Case{"C2_7F", "\xC2\x7F", false}, Utf8Case{"DF_C0", "\xDF\xC0", false},
        Utf8Case{"E0_9F_overlong", "\xE0\x9F\xBF", false}, Utf8Case{"E0_C0", "\xE0\xC0\x80", false},
        Utf8Case{"E1_7F", "\xE1\x7F\x80", false}, Utf8Case{"ED_A0_surrogate", "\xED\xA0\x80", false},
        Utf8Case{"ED_BF_surrogate", "\xED\xBF\xBF", false}, Utf8Case{"F0_8F_overlong", "\xF0\x8F\xBF\xBF", false},
        Utf8Case{"F0_C0", "\xF0\xC0\x80\x80", false}, Utf8Case{"F4_90_beyond_10FFFF", "\xF4\x90\x80\x80", false},
        Utf8Case{"F4_BF", "\xF4\xBF\xBF\xBF", false},
        // Third and fourth bytes; sequences cut short by the line end.
        Utf8Case{"E1_80_7F", "\xE1\x80\x7F", false}, Utf8Case{"E1_80_C0", "\xE1\x80\xC0", false},
        Utf8Case{"F1_80_80_7F", "\xF1\x80\x80\x7F", false}, Utf8Case{"F1_80_7F_80", "\xF1\x80\x7F\x80", false},
        Utf8Case{"C2_cut", "\xC2", false}, Utf8Case{"E1_80_cut", "\xE1\x80", false},
        Utf8Case{"F1_80_80_cut", "\xF1\x80\x80", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Cut short at the file's very end, where no line end follows.
TEST(ConfigFileTest, ASequenceCutShortAtTheEndIsRefused) {
    // F1 announces four bytes and only three are there, so the check must notice the end of the
    // text before it looks at the fourth.
    EXPECT_THROW((void)read_config_file(EXAMPLE + "# \xF1\x80\x80", "end.yaml"), ConfigFileError);
    // Here the bad bytes open the text and belong to a key instead of a comment; the refusal must
    // not depend on where they stand.
    EXPECT_THROW((void)read_config_file("\xfa\x9c\x90\x91x: 1\n", "found.yaml"), ConfigFileError);
}

INSTANTIATE_TEST_SUITE_P(
    DirectivesNumbersTags, ConfigFileRefusalTest,
    ::testing::Values(
        BadFile{"yaml_2_0", "%YAML 2.0\n---\n" + EXAMPLE, 1, 1, "YAML version '2.0'"},
        BadFile{"yaml_1_3", "# c\n%YAML 1.3\n---\n" + EXAMPLE, 2, 1, "YAML version '1.3'"},
        BadFile{"tag_directive", "%TAG ! tag:example.com,2000:\n---\n" + EXAMPLE, 1, 1, "a %TAG directive"},
        BadFile{"unknown_directive", "%FOO bar\n---\n" + EXAMPLE, 1, 1, "unknown directive '%FOO'"},
        BadFile{"directive_then_two_documents", "%YAML 1.2\n---\n" + EXAMPLE + "---\n", 18, 1, "a second document"},
        BadFile{"two_starts", "---\n---\n" + EXAMPLE, 2, 1, "a second document"},
        BadFile{"octal_voltage", edited("[1250, 25]", "[01250, 25]"), 12, 6,
                "voltage '01250' has a leading zero, which YAML 1.1 readers take as octal; write 1250"},
        BadFile{"octal_power", edited("[1250, 25]", "[1250, 025]"), 12, 12, "fan power '025' has a leading zero"},
        BadFile{"zeros", edited("[0, 0]", "[00, 0]"), 11, 6, "voltage '00' has a leading zero"},
        BadFile{"float_tag", edited("[1250, 25]", "[1250, !!float 25]"), 12, 12, "explicit tag '!!float'"},
        BadFile{"local_tag", edited("BLDC\n", "!x BLDC\n"), 2, 21, "explicit tag '!x'; write the value without"},
        BadFile{"str_tag", edited("polarity: NORMAL", "polarity: !!str NORMAL"), 9, 26, "explicit tag '!!str'"},
        BadFile{"tag_on_key", edited("control_input:", "!!str control_input:"), 3, 1, "explicit tag '!!str'"},
        BadFile{"tag_on_curve", edited("characteristic:", "characteristic: !!seq"), 10, 35, "explicit tag '!!seq'"}),
    [](const auto& info) { return std::string(info.param.name); });

// These rows pin the helpful part of the message: the likely cause, the nearest name, or the plain
// list of members when nothing is near. In nested_too_deep the first bracket is at column 5, so
// the thirty-third is at 5 + 32 = 37. The last row has forty brackets in a comment and forty
// braces in quotes, more than the limit of 32, and must still be refused for BAD alone.
INSTANTIATE_TEST_SUITE_P(
    Messages, ConfigFileRefusalTest,
    ::testing::Values(
        BadFile{"false_for_off", edited("OFF", "false"), 7, 25,
                "'false' is not a member of ControlBldcSetting; a YAML tool probably turned OFF into false"},
        BadFile{"true_for_on", edited("OFF", "True"), 7, 25, "a YAML tool probably turned ON into true"},
        BadFile{"near_member", edited("AMPS_20_4", "AMPS_30_0"), 5, 23,
                "'AMPS_30_0' is not a member of ControlFuseSetting; did you mean AMPS_30_1? (one of AMPS_6_0,"},
        BadFile{"member_in_wrong_case", edited("DRIVE_POSITIVE", "drive_positive"), 8, 24,
                "did you mean DRIVE_POSITIVE?"},
        BadFile{"near_key", edited("control_input:", "contol_inputs:"), 3, 1,
                "unknown key 'contol_inputs'; did you mean control_input?"},
        BadFile{"far_from_every_member", edited("BLDC\n", "STEPPER\n"), 2, 21,
                "'STEPPER' is not a member of ControlMotorType (one of DC, BLDC)"},
        BadFile{"nested_too_deep", edited("[0, 0]", std::string(600, '[') + std::string(600, ']')), 11, 37,
                "lists nested deeper than 32 levels"},
        BadFile{"brackets_in_comments_and_quotes_do_not_nest",
                edited("polarity: NORMAL", "polarity: BAD  # " + std::string(40, '[')) + "x: '" + std::string(40, '{') +
                    "'\n",
                9, 26, "'BAD' is not a member"}),
    [](const auto& info) { return std::string(info.param.name); });

// Thirty levels of two aliases each: a thousand bytes that stand for 2^30
// nodes.
std::string alias_levels(int levels) {
    std::string text = "l0: &l0 [x, x]\n";
    // Each level names the one before it twice and so doubles it: alias_levels(2) gives "l0: &l0
    // [x, x]" and "l1: &l1 [*l0, *l0]", where l1 stands for four x. The text grows by one short
    // line per level.
    for (int i = 1; i < levels; ++i) {
        text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" + std::to_string(i - 1) + ", *l" +
                std::to_string(i - 1) + "]\n";
    }
    return text;
}

// The error is expected at the first anchor, not at the alias that uses it: "a: &b" has its & at
// column 4 and "l0: &l0" at column 5. Refusing the anchor settles the case before self-references
// or doubled levels matter.
INSTANTIATE_TEST_SUITE_P(
    AnchorsAliasesDepth, ConfigFileRefusalTest,
    ::testing::Values(BadFile{"self_alias_in_block", "a: &b\n  x: *b\n", 1, 4, "an anchor (&b)"},
                      BadFile{"self_alias_in_flow", "a: &b [*b]", 1, 4, "an anchor (&b)"},
                      BadFile{"self_alias_in_valid_file", EXAMPLE + "a: &b\n  x: *b\n", 16, 4, "an anchor (&b)"},
                      BadFile{"anchored_member", edited("ANALOG_CHANNEL", "&i ANALOG_CHANNEL"), 3, 16,
                              "takes no anchors or aliases"},
                      BadFile{"alias_levels", alias_levels(30), 1, 5, "an anchor (&l0)"},
                      BadFile{"block_lists_too_deep",
                              EXAMPLE + "x:\n" +
                                  [] {
                                      std::string rows;
                                      for (int i = 0; i < 40; ++i) {
                                          rows += std::string(static_cast<std::size_t>(i) * 2 + 2, ' ') + "-\n";
                                      }
                                      return rows;
                                  }(),
                              48, 65, "nested deeper than 32 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the YAML reader finds an alias whose anchor was never set, the file
// is refused as not YAML; either way nothing is expanded.
TEST(ConfigFileTest, AnAliasWithoutAnchorIsNotYaml) {
    EXPECT_THROW((void)read_config_file(EXAMPLE + "x: *nowhere\n", "n.yaml"), ConfigFileError);
}

// A block scalar's line ends, or an escape sequence, stay out of the
// message: it is one line on a terminal.
TEST(ConfigFileTest, AMessageShowsValuesOnOneLine) {
    // The block scalar's value contains real line ends. The quoted \e is YAML's escape for the ESC
    // character, and ESC [2J clears a terminal, so a message repeating the decoded value would
    // wipe the screen. The key of 5000 characters checks that long names are shortened.
    const std::pair<const char*, std::string> cases[] = {
        {"block_scalar", edited("control_motor_type: BLDC", "control_motor_type: |\n  BL\n  DC\n")},
        {"escape_in_quotes", edited("BLDC\n", "\"\\e[2JBLDC\"\n")},
        {"long_key", EXAMPLE + std::string(5000, 'k') + ": 1\n"},
    };
    for (const auto& [name, text] : cases) {
        try {
            (void)read_config_file(text, "one.yaml");
            ADD_FAILURE() << name << " accepted";
        } catch (const ConfigFileError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.find_first_of("\n\x1B"), std::string::npos) << name << ": " << message;
            // The bound leaves room for the position, the explanation and a shortened value, but
            // not for the whole key.
            EXPECT_LT(message.size(), 400u) << name;
        }
    }
}

// The writer needs quotes where a YAML 1.1 reader would see a boolean, a null or a number instead
// of text. The less obvious ones are 1:30, which is 90 in base 60, 1_000, which is 1000, and 025,
// which is octal 21.
TEST(ConfigFileTest, QuotesOnlyNamesAYaml11ReaderWouldTakeOtherwise) {
    for (const char* name : {"OFF", "off", "Off", "oN",    "y",    "N",  "yes", "NO",    "TRUE", "false", "NULL",
                             "~",   "",    "025", "1_000", "1:30", ".5", "-1",  "+.inf", ".NaN", "0x1F"}) {
        EXPECT_TRUE(yaml11_reads_otherwise(name)) << name;
    }
    // The whole name has to match: ON_POLARITY_NORMAL begins with ON, and AMPS_6_0 contains digits
    // and underscores, yet both are plain text to every reader.
    for (const char* name : {"BLDC", "DC", "AMPS_6_0", "ON_POLARITY_NORMAL", "NORMAL", "TEMP_100_150", "NTC"}) {
        EXPECT_FALSE(yaml11_reads_otherwise(name)) << name;
    }
}

TEST(ConfigFileTest, TakesALeadingDocumentStart) {
    // The first "---" opens the only document; it is another one after it that gets refused as a
    // second document.
    EXPECT_EQ(read_config_file("# saved on line 3\n---\n" + EXAMPLE, "e.yaml"), testing::example_record());
}

TEST(ConfigFileTest, EqualVoltagesInARowAreTaken) {
    // The third point now has the voltage of the second, 1250 mV. Voltages may repeat but not
    // fall, which is how a curve can hold a vertical step.
    const auto record = read_config_file(edited("[2500, 50]", "[1250, 50]"), "d.yaml");
    EXPECT_EQ(record.control_analog_in_characteristic.points[2].v_in_mv, 1250u);
}

// Gives each test its own temporary directory, and write returns the full path, so a call can be
// passed straight to load_config_file.
class ConfigFileOnDiskTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& text) {
        _temp.write(name, text);
        return _temp.file(name);
    }
    halvex::testing::TempDir _temp{"halvex_config_file"};
    // Refers into _temp, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    const std::filesystem::path& _dir = _temp.dir();
};

TEST_F(ConfigFileOnDiskTest, LoadsAFileAndNamesItInErrors) {
    EXPECT_EQ(load_config_file(write("good.yaml", EXAMPLE)), testing::example_record());
    const auto bad = write("bad.yaml", edited("OFF", "ONN"));
    try {
        (void)load_config_file(bad);
        FAIL() << "accepted";
    } catch (const ConfigFileError& error) {
        EXPECT_EQ(std::string(error.what()).rfind(bad.string() + ":7:25: ", 0), 0u) << error.what();
    }
}

TEST_F(ConfigFileOnDiskTest, RefusesWhatIsNoReadableFile) {
    write("x", "");
    const auto locked = write("locked.yaml", EXAMPLE);
#ifdef _WIN32
    // Windows keeps no permission that stops the owner reading, and a
    // read-only file could not be removed after the test.
    const bool root = true;
#else
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // Permissions do not stop root, so the locked file would load. The last case below then falls
    // back to the absent file, and the exact permission text is not checked.
    const bool root = ::geteuid() == 0;  // reads whatever the permissions say
#endif
    // One row for each way a path can fail before its content is parsed: absent, a directory, too
    // large (70000 bytes against a limit of 65536) and unreadable.
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {_dir / "absent.yaml", "cannot be read (No such file or directory)"},
        {_dir, "is not a regular file"},
        {write("big.yaml", std::string(70000, '#')), "is larger than 65536 bytes"},
        {root ? _dir / "absent.yaml" : locked, "cannot be read ("},
    };
    for (const auto& [path, problem] : cases) {
        try {
            (void)load_config_file(path);
            ADD_FAILURE() << path << " accepted";
        } catch (const ConfigFileError& error) {
            EXPECT_EQ(error.line(), 0u) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind(path.string() + ": ", 0), 0u) << error.what();
            EXPECT_NE(error.problem().find(problem), std::string::npos) << error.what();
        }
    }
    if (!root) {
        // No failure is needed here for an accepted file, because the loop above has already
        // reported that case; this part only pins the system's exact reason.
        try {
            (void)load_config_file(locked);
        } catch (const ConfigFileError& error) {
            EXPECT_EQ(error.problem(), "cannot be read (Permission denied)");
        }
    }
    // An empty file can be read without trouble and is refused for its content, as the same empty
    // text is in the table above.
    EXPECT_THROW((void)load_config_file(write("empty.yaml", "")), ConfigFileError);
}

#ifndef _WIN32
// A FIFO or a device where the file should be is refused at once: opening
// one for reading would otherwise wait for a writer for good.
TEST_F(ConfigFileOnDiskTest, RefusesAFifoOrADeviceWithoutWaiting) {
    // The FIFO has no writer, so a blocking open would hang, and /dev/zero never reaches an end of
    // file. Both must be recognised by their type and not by trying to read them.
    const auto fifo = _dir / "swapped.yaml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero")}) {
        try {
            (void)load_config_file(path);
            ADD_FAILURE() << path << " accepted";
        } catch (const ConfigFileError& error) {
            EXPECT_EQ(error.problem(), "is not a regular file") << error.what();
        }
    }
}
#endif

TEST_F(ConfigFileOnDiskTest, AStopRequestEndsTheReadThroughItsPoll) {
    // A type of its own, unrelated to ConfigFileError, shows that what the poll throws reaches the
    // caller unchanged.
    struct Stopped {};
    // Long in bytes but short in nodes, since the added line is one comment; it stays below the
    // size limit and gives the example's record.
    const auto path = write("long.yaml", EXAMPLE + std::string(20000, '#') + "\n");
    int polls = 0;
    EXPECT_EQ(load_config_file(path, [&] { ++polls; }), testing::example_record());
    // Every few hundred nodes: the example has too few to be polled, a file
    // of many has enough.
    std::string many = EXAMPLE + "x:\n";
    for (int i = 0; i < 2000; ++i) {
        many += "  - " + std::to_string(i) + "\n";
    }
    // The key x is unknown and would be refused in the end, so getting Stopped instead proves that
    // the poll ran before that refusal.
    EXPECT_THROW((void)read_config_file(many, "many.yaml", [] { throw Stopped{}; }), Stopped);
}

}  // namespace
}  // namespace halvex::protocol
