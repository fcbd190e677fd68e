// halvexctl's commands, one row each: the name, what follows it, the options
// it takes, its usage line and summary, and the function that runs it.
// Parsing, dispatch, --help, "did you mean", the JSON "command" and the
// completion lists all read this table; a new command is a new row.
#pragma once

#include <string_view>
#include <vector>

#include "ctl_option_table.hpp"
#include "ctl_options.hpp"

namespace halvex::ctl {

struct Run;

// The word that may follow the command's name.
enum class Operand {
    NONE,
    CONFIGURATION_FILE,  // write, verify: required; '-' is standard input
    COMMAND_NAME,        // help: optional, the command whose usage is shown
};

struct CommandRow {
    Command command;
    std::string_view name;   // "read"
    std::string_view usage;  // "read [-o FILE]", as --help lists it
    // One sentence, broken into lines where --help's list breaks it.
    std::string_view summary;
    Operand operand = Operand::NONE;
    // The long names of the options the command uses; the others are taken
    // but do nothing, unless they are OptionRow::only_where_taken.
    std::vector<std::string_view> options;
    // Runs the command once its files and the trace are taken care of; nullptr
    // for help, which main() answers before anything starts.
    int (*run)(Run&) = nullptr;

    [[nodiscard]] bool takes(const OptionRow& option) const;
};

// In the order --help lists them.
[[nodiscard]] const std::vector<CommandRow>& command_rows();

// The row of a command; nullptr for one without (Command::VERSION).
[[nodiscard]] const CommandRow* command_row(Command command);

// The row a word names; nullptr when none.
[[nodiscard]] const CommandRow* command_named(std::string_view name);

}  // namespace halvex::ctl
