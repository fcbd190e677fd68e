// The comments the programs write beside the settings: the window's texts,
// in ASCII, so that a file saved again by an editor in a Windows ANSI code
// page stays UTF-8 (the degree sign's UTF-8 would not).
#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/config_file/config_file.hpp"
#include "protocol/config_file/config_file_comments.hpp"
#include "support/example_record.hpp"

namespace halvex::protocol {
namespace {

using halvex::testing::example_record;

TEST(SettingComments, AreTheWindowsTextsInAscii) {
    EXPECT_EQ(setting_comments(example_record()), (SettingComments{"BLDC", "0-5V sensor", "120 ~ 170 [deg F]", "20 [A]",
                                                                   "On - Normal", "Off", "Drive Positive", "Normal"}));
}

TEST(SettingComments, TheFileWrittenWithThemIsAsciiThroughout) {
    MsgConfig config = example_record();
    config.control_bldc_2_setting = ControlBldcSetting::ON_POLARITY_INVERTED;
    const std::string text = write_config_file(config, setting_comments(config));
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << text;
    EXPECT_NE(text.find("  # On - Inverted\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace halvex::protocol
