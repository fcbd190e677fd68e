#include "ctl_command_table.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ctl_help.hpp"
#include "ctl_option_table.hpp"

namespace halvex::ctl {
namespace {

// A command that names an option the table does not have would silently
// never take it; one without a row could not be parsed or run.
TEST(CtlCommandTable, EveryCommandHasOneRowThatNamesRealOptions) {
    std::set<std::string_view> names;
    for (const CommandRow& command : command_rows()) {
        SCOPED_TRACE(std::string(command.name));
        EXPECT_TRUE(names.insert(command.name).second);
        EXPECT_EQ(command_row(command.command), &command);
        EXPECT_EQ(command_named(command.name), &command);
        EXPECT_TRUE(command.usage.starts_with(command.name));
        EXPECT_EQ(command.run == nullptr, command.command == Command::HELP);
        for (const std::string_view option : command.options) {
            EXPECT_NE(option_named(option), nullptr) << option;
        }
    }
    for (const Command command :
         {Command::HELP, Command::PORTS, Command::READ, Command::WRITE, Command::VERIFY, Command::SCAN}) {
        EXPECT_NE(command_row(command), nullptr);
    }
    EXPECT_EQ(command_row(Command::VERSION), nullptr);
    EXPECT_EQ(command_named("version"), nullptr);
}

// An option that only its commands take is shown in their usage lines, which
// --help, the man page and docs/CLI.md list (man_pages_script compares them).
TEST(CtlCommandTable, AnOptionOnlyItsCommandsTakeIsInTheirUsageLines) {
    for (const OptionRow& option : option_rows()) {
        if (!option.only_where_taken) {
            continue;
        }
        int owners = 0;
        for (const CommandRow& command : command_rows()) {
            const bool in_usage =
                command.usage.find(option.short_name.empty() ? option.long_name : option.short_name) !=
                std::string_view::npos;
            EXPECT_EQ(in_usage, command.takes(option)) << command.name << " " << option.long_name;
            owners += command.takes(option) ? 1 : 0;
        }
        EXPECT_GT(owners, 0) << option.long_name;
    }
}

// The help is laid out from the tables: texts from column 23, a label too
// long for the gap on a line of its own, two options on one label, and an
// option listed only in its command's usage left out of the options.
TEST(CtlCommandTable, HelpListsEachRowInItsPlace) {
    const std::string help = ctl_help();
    for (const char* part : {
             "Commands:\n  help [COMMAND]      this text, or one command's own (also COMMAND --help)\n  ports ",
             "  scan [--seconds S]  claim the host's address, ask every node for its\n"
             "                      Address Claimed and list",
             "\n  -i, --interface KIND -c, --channel NAME\n                      any adapter kind and channel, as",
             "\n  -o, --output FILE   read: where the configuration file goes\n  --address N         the",
             "  -h, --help          this text\n  --version           print the version\n\nProgress",
         }) {
        EXPECT_NE(help.find(part), std::string::npos) << part << "\n---\n" << help;
    }
    const auto options = help.find("\nOptions");
    EXPECT_EQ(help.find("--seconds", options), std::string::npos) << help;
    EXPECT_EQ(ctl_command_help(Command::SCAN),
              "Usage: halvexctl scan [--seconds S] [OPTIONS]\n\n"
              "  claim the host's address, ask every node for its Address Claimed and list,\n"
              "  one line per node, what was heard in S seconds (default 1.5): address, NAME,\n"
              "  groups, frames.\n\n"
              "The options, '-' for a FILE and the exit statuses: halvexctl --help\n");
}

}  // namespace
}  // namespace halvex::ctl
