#include "ctl_options.hpp"

#include <gtest/gtest.h>

namespace halvex::ctl {
namespace {

TEST(CtlOptions, CommandsTakeTheirFileAndOptionsInAnyOrder) {
    const CtlOptions write = parse_ctl_options({"--timeout", "0.5", "write", "a.yaml", "--port", "/dev/ttyACM1", "-q"});
    EXPECT_EQ(write.command, Command::WRITE);
    EXPECT_EQ(write.file, "a.yaml");
    EXPECT_EQ(write.port, "/dev/ttyACM1");
    EXPECT_DOUBLE_EQ(write.timeout_s, 0.5);
    EXPECT_TRUE(write.quiet);

    const CtlOptions read = parse_ctl_options({"read", "-o", "out.yaml", "--interface", "virtual", "--channel", "x"});
    EXPECT_EQ(read.command, Command::READ);
    EXPECT_EQ(read.file, "out.yaml");
    EXPECT_EQ(read.interface, "virtual");
    EXPECT_EQ(read.channel, "x");
    EXPECT_DOUBLE_EQ(read.timeout_s, DEFAULT_TIMEOUT_S);
    EXPECT_FALSE(read.quiet);

    EXPECT_EQ(parse_ctl_options({"ports"}).command, Command::PORTS);
    EXPECT_EQ(parse_ctl_options({"verify", "f.yaml"}).file, "f.yaml");
}

TEST(CtlOptions, HelpAndVersionNeedNothingElse) {
    EXPECT_EQ(parse_ctl_options({"write", "--help"}).command, Command::HELP);
    EXPECT_EQ(parse_ctl_options({"-h"}).command, Command::HELP);
    EXPECT_EQ(parse_ctl_options({"read", "--version"}).command, Command::VERSION);
}

TEST(CtlOptions, HelpListsEveryExitStatus) {
    const std::string help = ctl_help();
    for (const char* line : {"  0  done", "  2  usage", "  3  adapter", "  4  no answer", "  5  controller busy",
                             "  6  controller refused", "  7  read back", "  8  the link"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
}

TEST(CtlOptions, RefusesWhatCannotBeCarriedOut) {
    const std::vector<std::vector<std::string>> bad{
        {},
        {"flash"},
        {"write"},
        {"verify"},
        {"read", "extra"},
        {"write", "a.yaml", "b.yaml"},
        {"ports", "-o", "x"},
        {"read", "-o"},
        {"read", "--port"},
        {"read", "--timeout", "0"},
        {"read", "--timeout", "-1"},
        {"read", "--timeout", "two"},
        {"read", "--timeout", "nan"},
        {"read", "--interface", "slcan"},
        {"read", "--channel", "COM3"},
        {"read", "--port", "COM3", "--interface", "slcan", "--channel", "COM4"},
        {"read", "--verbose"},
    };
    for (const auto& arguments : bad) {
        std::string joined;
        for (const auto& a : arguments) {
            joined += a + " ";
        }
        EXPECT_THROW((void)parse_ctl_options(arguments), UsageError) << joined;
    }
}

}  // namespace
}  // namespace halvex::ctl
