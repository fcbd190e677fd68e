/*
 * Holds the command table and the lookups over it. Option lists are joined from shared groups, so
 * an option added to a group reaches every command built from that group. The table is built on
 * the first call of command_rows() and stays constant after that, so the pointers that
 * command_row() and command_named() return into it hold until static objects are destroyed at
 * exit.
 */
#include "ctl_command_table.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>

#include "ctl_commands_parts.hpp"

namespace halvex::ctl {

namespace {

using Names = std::span<const std::string_view>;

// Keeps the order of the groups and drops no duplicates. Spans let groups of different sizes share
// one list; the names still point at string literals, which outlive the table.
std::vector<std::string_view> joined(std::initializer_list<Names> groups) {
    std::vector<std::string_view> names;
    for (const Names group : groups) {
        names.insert(names.end(), group.begin(), group.end());
    }
    return names;
}

// What every command that prints a result takes.
constexpr std::array<std::string_view, 2> RESULT_OPTIONS{"--json", "--quiet"};
// What every command that opens an adapter takes.
constexpr std::array<std::string_view, 4> ADAPTER_OPTIONS{"--port", "--interface", "--channel", "--trace"};
// What every command that exchanges a configuration with the controller takes.
constexpr std::array<std::string_view, 3> CONTROLLER_OPTIONS{"--address", "--timeout", "--no-keep"};
// Taken by read alone; run_command() looks for it when it refuses --json together with -o -.
constexpr std::array<std::string_view, 1> OUTPUT_OPTION{"--output"};
constexpr std::array<std::string_view, 1> SECONDS_OPTION{"--seconds"};

}  // namespace

// Compares the text of the long names: scan's row has no "--timeout", so the answer for that
// option is false.
bool CommandRow::takes(const OptionRow& option) const {
    return std::find(options.begin(), options.end(), option.long_name) != options.end();
}

const std::vector<CommandRow>& command_rows() {
    // Fields are filled by position; name, usage and summary share one type, so swapping two of
    // them would still compile.
    static const std::vector<CommandRow> rows{
        {Command::HELP,
         "help",
         "help [COMMAND]",
         "this text, or one command's own (also COMMAND --help)",
         Operand::COMMAND_NAME,
         {},
         nullptr},
        {Command::PORTS, "ports", "ports",
         "list the serial ports that can carry an adapter and each\nrunning halvex-sim; '*' marks the one the window "
         "would\n"
         "preselect; then the other adapters' channels that are\nthere",
         Operand::NONE, joined({RESULT_OPTIONS}), ports_command},
        {Command::READ, "read", "read [-o FILE]",
         "read the configuration and print it as a configuration\nfile (to standard output, or to FILE)", Operand::NONE,
         joined({ADAPTER_OPTIONS, CONTROLLER_OPTIONS, RESULT_OPTIONS, OUTPUT_OPTION}), read_command},
        {Command::WRITE, "write", "write FILE",
         "check FILE, write it, wait for the controller's status,\nread the configuration back and compare every "
         "setting and\nevery curve point; each difference goes to standard output",
         Operand::CONFIGURATION_FILE, joined({ADAPTER_OPTIONS, CONTROLLER_OPTIONS, RESULT_OPTIONS}), write_command},
        {Command::VERIFY, "verify", "verify FILE",
         "read the configuration and compare it with FILE; each\ndifference goes to standard output",
         Operand::CONFIGURATION_FILE, joined({ADAPTER_OPTIONS, CONTROLLER_OPTIONS, RESULT_OPTIONS}), verify_command},
        {Command::SCAN, "scan", "scan [--seconds S]",
         "claim the host's address, ask every node for its\nAddress Claimed and list, one line per node, what was\n"
         "heard in S seconds (default 1.5): address, NAME, groups,\nframes",
         Operand::NONE, joined({ADAPTER_OPTIONS, RESULT_OPTIONS, SECONDS_OPTION}), scan_command},
    };
    return rows;
}

// run_command() and print_json() use the result without a null check, so a command passed to
// run_ctl_command() needs a row here.
const CommandRow* command_row(Command command) {
    const auto& rows = command_rows();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [command](const auto& s) { return s.command == command; });
    return found == rows.end() ? nullptr : &*found;
}

// Only the whole name matches, case included: "read" finds its row, while "rea" and "Read" give
// nullptr.
const CommandRow* command_named(std::string_view name) {
    const auto& rows = command_rows();
    const auto found = std::find_if(rows.begin(), rows.end(), [name](const auto& s) { return s.name == name; });
    return found == rows.end() ? nullptr : &*found;
}

}  // namespace halvex::ctl
