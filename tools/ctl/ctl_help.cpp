/*
 * Writes halvexctl's help texts and looks up what an exit status means. ctl_help joins fixed text
 * with the rows of both tables, laid out in two columns by entry, while ctl_command_help shows one
 * row's usage and its summary wrapped into a paragraph. The list of exit statuses serves twice: it
 * is printed as part of the help and searched by exit_status_meaning, so its layout is also a
 * format to keep.
 */
#include "ctl_help.hpp"

#include <sstream>
#include <string_view>

#include "ctl_command_table.hpp"
#include "ctl_option_table.hpp"

namespace halvex::ctl {

namespace {

// Where the text of a command's or an option's entry starts.
constexpr std::size_t TEXT_COLUMN = 22;

// "  LABEL   text", the text's further lines under its first; a label too long
// for the gap stands on a line of its own.
std::string entry(const std::string& label, std::string_view text) {
    std::string out = "  " + label;
    // With its two leading blanks, a label of 18 characters comes to 20 and gets the last two
    // blanks before column 22; one of 19 moves the text to the next line. The test also keeps the
    // unsigned subtraction from wrapping round.
    out += out.size() + 2 <= TEXT_COLUMN ? std::string(TEXT_COLUMN - out.size(), ' ')
                                         : "\n" + std::string(TEXT_COLUMN, ' ');
    for (const char c : text) {
        out += c == '\n' ? "\n" + std::string(TEXT_COLUMN, ' ') : std::string(1, c);
    }
    return out + "\n";
}

std::string command_entries() {
    std::string out;
    for (const CommandRow& command : command_rows()) {
        out += entry(std::string(command.usage), command.summary);
    }
    return out;
}

std::string option_entries() {
    std::string out;
    std::string label;
    for (const OptionRow& option : option_rows()) {
        if (option.listing == OptionListing::COMMAND_ONLY) {
            continue;
        }
        // Labels pile up until a row with OWN_ENTRY arrives, and are then printed together beside
        // that row's help. A run of joined rows must therefore end in an OWN_ENTRY row to appear
        // at all; COMMAND_ONLY rows neither join nor end a run.
        label += (label.empty() ? "" : " ") + option.label();
        if (option.listing == OptionListing::OWN_ENTRY) {
            out += entry(label, option.help);
            label.clear();
        }
    }
    return out;
}

// exit_status_meaning relies on each line starting with two blanks, the number and a blank, and on
// the heading above giving the first entry a newline before it.
constexpr std::string_view EXIT_STATUSES = R"(Exit status:
  0  done (written and verified, or equal)
  2  usage, file or output error (nothing written)
  3  adapter cannot be opened or the address not claimed
  4  no answer within the time-out (scan: nothing heard)
  5  controller busy (240)
  6  controller refused (234 or another status)
  7  read back or compared differently
  8  the link was lost
  9  written, but not verified (the controller took it; no read-back came)
  10 done, but the trace could not be written
  130, 143  interrupted by SIGINT or SIGTERM (the adapter closed first)
)";

// The summary's words as one sentence, wrapped at 80 columns.
std::string rewrapped(std::string_view summary) {
    // Reading word by word also removes the line breaks that the summary has for the two-column
    // list.
    std::istringstream words{std::string(summary)};
    std::string text;
    // The single blank here and the one put before each word make the two-blank indent.
    std::string line = " ";
    for (std::string word; words >> word;) {
        if (line.size() + 1 + word.size() > 79) {
            text += line + "\n";
            line = " ";
        }
        line += " " + word;
    }
    return text + line;
}

}  // namespace

std::string ctl_help() {
    return "Usage: halvexctl COMMAND [OPTIONS]\n\n"
           "Reads, writes and verifies the configuration of a fan controller (J1939 address\n"
           "128) through a CAN adapter, the way the Halvex window does.\n\n"
           "Commands:\n" +
           command_entries() +
           "\nA FILE of '-' is standard input (write, verify) or standard output (read -o).\n\n"
           "Options (--name=value works as well as --name value; '--' ends the options):\n" +
           option_entries() + "\nProgress and log lines go to standard error, results to standard output.\n\n" +
           std::string(EXIT_STATUSES);
}

std::string ctl_command_help(Command command) {
    const CommandRow* row = command_row(command);
    // A command without a row gets the full help too, so the pointer is not used when null.
    if (row == nullptr || row->command == Command::HELP) {
        return ctl_help();
    }
    return "Usage: halvexctl " + std::string(row->usage) + " [OPTIONS]\n\n" + rewrapped(row->summary) +
           ".\n\nThe options, '-' for a FILE and the exit statuses: halvexctl --help\n";
}

std::string ctl_help_for(const CtlOptions& options) {
    return options.help_topic ? ctl_command_help(*options.help_topic) : ctl_help();
}

std::string exit_status_meaning(int status) {
    // The number, then one or two spaces to line the texts up.
    const std::string mark = "\n  " + std::to_string(status) + " ";
    // The blank that ends the mark keeps 1 from matching the line of 10. Status 5 finds its line,
    // skips the second blank and returns "controller busy (240)". The shared line of 130 and 143
    // has a comma after the first number, so both get the plain "exit status" text.
    const auto at = EXIT_STATUSES.find(mark);
    if (at == std::string_view::npos) {
        return "exit status " + std::to_string(status);
    }
    const auto start = EXIT_STATUSES.find_first_not_of(' ', at + mark.size());
    return std::string(EXIT_STATUSES.substr(start, EXIT_STATUSES.find('\n', start) - start));
}

}  // namespace halvex::ctl
