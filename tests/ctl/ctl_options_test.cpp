/*
 * Checks how command line words become a CtlOptions, and which text the user gets when they
 * cannot. Accepted lines are parsed and compared field by field; refused ones must throw
 * UsageError, in one table with the exact message and in another for the refusal alone. The help
 * texts are checked here too, since the parser picks the topic that ctl_help_for then prints.
 * Nothing is opened or run, so port and file names need not exist.
 */
#include "ctl_options.hpp"
#include "ctl_help.hpp"

#include <gtest/gtest.h>

namespace halvex::ctl {
namespace {

// Options stand before the command, after it and after its file, so the parser cannot rely on the
// command being the first word. For read the file is the value of -o, for write and verify it is
// the bare word, and both end up in the same field.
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

TEST(CtlOptions, TakesTheUsualForms) {
    // One accepted command line and the options it must give; the loop below compares the fields
    // that the lambda sets.
    struct Form {
        std::vector<std::string> arguments;
        CtlOptions expected;
    };
    const auto options = [](Command command, std::optional<std::string> file, std::optional<std::string> port,
                            std::optional<std::string> interface, std::optional<std::string> channel, double timeout,
                            bool json) {
        // Fields not set here, such as quiet and address, keep their defaults and are not
        // compared.
        CtlOptions o;
        o.command = command;
        o.file = std::move(file);
        o.port = std::move(port);
        o.interface = std::move(interface);
        o.channel = std::move(channel);
        o.timeout_s = timeout;
        o.json = json;
        return o;
    };
    // Covers a long option with its value after '=' or as the next word, and a short one with its
    // value apart or attached, as in -pCOM3. A lone "-" is a file name and not an option. After a
    // leading "--" the first word is still the command, so "--help" there is the file to verify.
    // The 2.0 is the default time-out.
    const Form forms[] = {
        {{"read", "--port=/dev/ttyACM1", "--timeout=0.5", "--output=a.yaml"},
         options(Command::READ, "a.yaml", "/dev/ttyACM1", {}, {}, 0.5, false)},
        {{"read", "-p", "COM3", "-o", "-"}, options(Command::READ, "-", "COM3", {}, {}, 2.0, false)},
        {{"read", "-pCOM3", "-oout.yaml"}, options(Command::READ, "out.yaml", "COM3", {}, {}, 2.0, false)},
        {{"verify", "-i", "virtual", "-c", "x", "--json", "-"},
         options(Command::VERIFY, "-", {}, "virtual", "x", 2.0, true)},
        {{"write", "--interface=socketcan", "--channel=can0", "f.yaml"},
         options(Command::WRITE, "f.yaml", {}, "socketcan", "can0", 2.0, false)},
        // After "--" a name that starts with '-' is a file.
        {{"write", "--port", "COM3", "--", "-q.yaml"}, options(Command::WRITE, "-q.yaml", "COM3", {}, {}, 2.0, false)},
        {{"--", "verify", "--help"}, options(Command::VERIFY, "--help", {}, {}, {}, 2.0, false)},
        {{"ports", "--json"}, options(Command::PORTS, {}, {}, {}, {}, 2.0, true)},
        // A value may begin with '-' or hold '='.
        {{"read", "--channel", "-x", "--interface", "a=b"}, options(Command::READ, {}, {}, "a=b", "-x", 2.0, false)},
    };
    for (const Form& form : forms) {
        const CtlOptions parsed = parse_ctl_options(form.arguments);
        // Names the command line in a failure, since every form passes through the same checks.
        SCOPED_TRACE(::testing::PrintToString(form.arguments));
        EXPECT_EQ(parsed.command, form.expected.command);
        EXPECT_EQ(parsed.file, form.expected.file);
        EXPECT_EQ(parsed.port, form.expected.port);
        EXPECT_EQ(parsed.interface, form.expected.interface);
        EXPECT_EQ(parsed.channel, form.expected.channel);
        EXPECT_DOUBLE_EQ(parsed.timeout_s, form.expected.timeout_s);
        EXPECT_EQ(parsed.json, form.expected.json);
    }
}

// The write has no file and -h has no command, which would be refused otherwise; asking for help
// or the version sets those checks aside.
TEST(CtlOptions, HelpAndVersionNeedNothingElse) {
    EXPECT_EQ(parse_ctl_options({"write", "--help"}).command, Command::HELP);
    EXPECT_EQ(parse_ctl_options({"-h"}).command, Command::HELP);
    EXPECT_EQ(parse_ctl_options({"read", "--version"}).command, Command::VERSION);
}

// A word a few letters from a command or an option is named; help takes a
// command, and COMMAND --help asks for that command's own usage.
TEST(CtlOptions, SaysWhatWasMeantAndHelpsWithOneCommand) {
    // The messages are compared in full, as they are what the user acts on. A near miss gets a
    // suggestion, while "frobnicate", close to nothing, gets none. Addresses are decimal only:
    // 0x80 would be 128 and in range, yet it is refused. 254 lies just past the last address a
    // J1939 node can hold. Once write has its file, "help" is one argument too many and no longer
    // a command.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } wrong[] = {
        {{"raed"}, "unknown command 'raed'; did you mean 'read'?"},
        {{"read", "--prot", "COM3"}, "unknown option '--prot'; did you mean '--port'?"},
        {{"read", "--josn"}, "unknown option '--josn'; did you mean '--json'?"},
        {{"help", "wirte"}, "unknown command 'wirte'; did you mean 'write'?"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"read", "--address", "254"}, "--address takes a J1939 address from 0 to 253, not '254'"},
        {{"read", "--address", "0x80"}, "--address takes a J1939 address from 0 to 253, not '0x80'"},
        {{"read", "--address", "176"}, "--address 176 is the host's own address"},
        {{"hepl"}, "unknown command 'hepl'; did you mean 'help'?"},
        {{"--help=x"}, "unknown option '--help=x'; did you mean '--help'?"},
        {{"--json=1", "ports"}, "--json takes no value"},
        // An option that belongs to other commands is refused by name.
        {{"verify", "a.yaml", "--output=b.yaml"}, "-o and --output belong to the read command"},
        {{"read", "--seconds", "1"}, "--seconds belongs to the scan command"},
        {{"write", "f.yaml", "help"}, "unexpected argument 'help'"},
        {{"write"}, "this command needs a configuration file"},
    };
    for (const auto& c : wrong) {
        // A plain EXPECT_THROW would not show the text, so the exception is caught and its message
        // compared.
        try {
            (void)parse_ctl_options(c.arguments);
            // Reached only when the parser accepted the line; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const UsageError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // An address in range is taken as given, and without the option it is 128.
    EXPECT_EQ(parse_ctl_options({"read", "--address", "130"}).address, 130);
    EXPECT_EQ(parse_ctl_options({"read"}).address, 128);
    EXPECT_EQ(parse_ctl_options({"help"}).help_topic, std::nullopt);
    EXPECT_EQ(parse_ctl_options({"help", "scan"}).help_topic, Command::SCAN);
    // Help's own usage is the whole help.
    EXPECT_EQ(ctl_help_for(parse_ctl_options({"help", "help"})), ctl_help());
    // Options before help are not carried out, half a pair included.
    const CtlOptions help_only = parse_ctl_options({"-i", "slcan", "help"});
    // For read, an interface without its channel is a usage error; before help the same half pair
    // is accepted and then dropped, so the field is empty.
    EXPECT_EQ(help_only.command, Command::HELP);
    EXPECT_EQ(help_only.interface, std::nullopt);
    EXPECT_EQ(parse_ctl_options({"read", "--help"}).help_topic, Command::READ);
    const std::string read_help = ctl_command_help(Command::READ);
    // rfind with start 0 can match only at the beginning, so the result 0 means that the help
    // starts with this text, line breaks and indentation included.
    EXPECT_EQ(read_help.rfind("Usage: halvexctl read [-o FILE] [OPTIONS]\n\n  read the configuration and print it as a "
                              "configuration file (to standard\n  output, or to FILE).\n",
                              0),
              0U)
        << read_help;
    EXPECT_NE(ctl_command_help(Command::WRITE).find("compare every setting and every curve point"), std::string::npos)
        << ctl_command_help(Command::WRITE);
}

TEST(CtlOptions, HelpListsEveryExitStatus) {
    const std::string help = ctl_help();
    // The leading blanks are part of the match, so a digit elsewhere in the help does not count.
    // The 10 is followed by one blank where the others have two, which keeps the meanings in one
    // column.
    for (const char* line : {"  0  done", "  2  usage", "  3  adapter", "  4  no answer", "  5  controller busy",
                             "  6  controller refused", "  7  read back", "  8  the link",
                             "  9  written, but not verified", "  10 done, but the trace"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(exit_status_meaning(4), "no answer within the time-out (scan: nothing heard)");
    EXPECT_EQ(exit_status_meaning(10), "done, but the trace could not be written");
    // A status without a meaning of its own still gives a printable text.
    EXPECT_EQ(exit_status_meaning(77), "exit status 77");
}

TEST(CtlOptions, RefusesWhatCannotBeCarriedOut) {
    // Each line breaks one rule: no command or an unknown one, a file missing or one too many, an
    // option that the command does not have, a value missing or empty, a value given to a switch.
    // The time-out must be a number above zero; "nan" has its own case because a plain "not above
    // zero" comparison is false for it. Interface and channel go together, and neither goes with a
    // port.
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
        {"read", "--json=yes"},
        {"read", "--quiet=1"},
        {"read", "--port="},
        {"read", "--timeout="},
        {"write", "-o", "x", "a.yaml"},
        {"verify", "a.yaml", "--output=b.yaml"},
        {"read", "-x"},
        {"read", "--", "extra"},
    };
    for (const auto& arguments : bad) {
        // Joins the words so that a failure shows which line was accepted; the empty command line
        // shows as nothing.
        std::string joined;
        for (const auto& a : arguments) {
            joined += a + " ";
        }
        EXPECT_THROW((void)parse_ctl_options(arguments), UsageError) << joined;
    }
}

}  // namespace
}  // namespace halvex::ctl
