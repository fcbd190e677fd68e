#include "protocol/config_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/example_config_file.hpp"
#include "support/process_id.hpp"

namespace halvex::protocol {
namespace {

const std::string& EXAMPLE = testing::EXAMPLE_CONFIG_FILE;

MsgConfig example_record() {
    return MsgConfig(MsgConfigStatus::STATUS_OK, ControlMotorType::BLDC, ControlInput::ANALOG_CHANNEL,
                     ControlTemperaturePreset::TEMP_120_170, ControlFuseSetting::AMPS_20_4,
                     ControlBldcSetting::ON_POLARITY_NORMAL, ControlBldcSetting::OFF,
                     ControlRelaySetting::DRIVE_POSITIVE, ControlPwmInPolarity::NORMAL,
                     ControlAnalogInCharacteristic());
}

// The example with the first occurrence of from replaced by to.
std::string edited(const std::string& from, const std::string& to) {
    std::string text = EXAMPLE;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(ConfigFileTest, ReadsTheExampleLayout) { EXPECT_EQ(read_config_file(EXAMPLE, "a.yaml"), example_record()); }

TEST(ConfigFileTest, WritesExactlyTheExampleLayoutWithoutComments) {
    EXPECT_EQ(write_config_file(example_record()), EXAMPLE);
}

TEST(ConfigFileTest, WritesEachCommentAfterItsSettingAndReadsItBack) {
    MsgConfig record = example_record();
    record.control_analog_in_characteristic.points = {{0, 10}, {1234, 10}, {1234, 55}, {4999, 99}, {5000, 100}};
    record.config_status = MsgConfigStatus::STATUS_BUSY;  // never written
    const SettingComments comments{"BLDC", "0-5V sensor",    "120 ~ 170 [°F]", "20 [A]", "On \xE2\x80\x93 Normal",
                                   "Off",  "Drive Positive", "Normal"};
    const std::string text = write_config_file(record, comments);
    EXPECT_NE(text.find("control_fuse_setting: AMPS_20_4  # 20 [A]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  - [1234, 55]\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("STATUS"), std::string::npos) << text;
    record.config_status = MsgConfigStatus::STATUS_OK;
    EXPECT_EQ(read_config_file(text, "b.yaml"), record);
}

TEST(ConfigFileTest, TakesKeysInAnyOrderAndQuotedValues) {
    std::string text = edited("format: halvex-config 1\n", "");
    text += "format: \"halvex-config 1\"\n";
    text = text.replace(text.find("BLDC\n"), 5, "'BLDC'\n");
    EXPECT_EQ(read_config_file(text, "c.yaml"), example_record());
}

struct BadFile {
    const char* name;
    std::string text;
    std::size_t line;
    std::size_t column;
    const char* problem;  // part of the message
};

std::ostream& operator<<(std::ostream& out, const BadFile& bad) { return out << bad.name; }

class ConfigFileRefusalTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(ConfigFileRefusalTest, NamesFileLineColumnAndFault) {
    const BadFile& bad = GetParam();
    try {
        (void)read_config_file(bad.text, "line7.yaml");
        FAIL() << "accepted";
    } catch (const ConfigFileError& error) {
        EXPECT_EQ(error.file(), "line7.yaml");
        EXPECT_EQ(error.line(), bad.line) << error.what();
        EXPECT_EQ(error.column(), bad.column) << error.what();
        EXPECT_NE(error.problem().find(bad.problem), std::string::npos) << error.what();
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

TEST(ConfigFileTest, TakesALeadingDocumentStart) {
    EXPECT_EQ(read_config_file("# saved on line 3\n---\n" + EXAMPLE, "e.yaml"), example_record());
}

TEST(ConfigFileTest, EqualVoltagesInARowAreTaken) {
    const auto record = read_config_file(edited("[2500, 50]", "[1250, 50]"), "d.yaml");
    EXPECT_EQ(record.control_analog_in_characteristic.points[2].v_in_mv, 1250u);
}

class ConfigFileOnDiskTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(_dir); }
    std::filesystem::path write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(_dir);
        const auto path = _dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path _dir = std::filesystem::temp_directory_path() /
                                 ("halvex_config_file_" + std::to_string(halvex::testing::current_process_id()));
};

TEST_F(ConfigFileOnDiskTest, LoadsAFileAndNamesItInErrors) {
    EXPECT_EQ(load_config_file(write("good.yaml", EXAMPLE)), example_record());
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
    const std::filesystem::path cases[] = {_dir / "absent.yaml", _dir, write("big.yaml", std::string(70000, '#'))};
    for (const auto& path : cases) {
        try {
            (void)load_config_file(path);
            ADD_FAILURE() << path << " accepted";
        } catch (const ConfigFileError& error) {
            EXPECT_EQ(error.line(), 0u) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind(path.string() + ": ", 0), 0u) << error.what();
        }
    }
    EXPECT_THROW((void)load_config_file(write("empty.yaml", "")), ConfigFileError);
}

}  // namespace
}  // namespace halvex::protocol
