#include "ctl_options.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "protocol/config_file/config_file_hints.hpp"

namespace halvex::ctl {

namespace {

constexpr const char* HELP_WORD = "help";

const std::map<std::string, Command>& command_names() {
    static const std::map<std::string, Command> names{{"ports", Command::PORTS},
                                                      {"read", Command::READ},
                                                      {"write", Command::WRITE},
                                                      {"verify", Command::VERIFY},
                                                      {"scan", Command::SCAN}};
    return names;
}

double parse_seconds(const std::string& option, const std::string& text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0.0 || value > 3600.0) {
        throw UsageError(option + " takes a number of seconds above 0 and up to 3600, not '" + text + "'");
    }
    return value;
}

double parse_timeout(const std::string& text) { return parse_seconds("--timeout", text); }

// A controller's own address: 0 to 253, and not the host's.
std::uint8_t parse_address(const std::string& text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value > 253) {
        throw UsageError("--address takes a J1939 address from 0 to 253, not '" + text + "'");
    }
    if (value == 176) {
        throw UsageError("--address 176 is the host's own address");
    }
    return static_cast<std::uint8_t>(value);
}

class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : _arguments(arguments) {}
    [[nodiscard]] bool done() const { return _next >= _arguments.size(); }
    const std::string& take() { return _arguments[_next++]; }
    std::string value_of(const std::string& option) {
        if (done()) {
            throw UsageError(option + " needs a value");
        }
        return take();
    }

private:
    const std::vector<std::string>& _arguments;
    std::size_t _next = 0;
};

// "; did you mean 'read'?" when the word is a few letters from one of names.
template <typename Names>
std::string did_you_mean(const std::string& word, const Names& names) {
    std::vector<std::string_view> candidates(std::begin(names), std::end(names));
    const auto nearest = protocol::nearest_name(word, candidates);
    return nearest ? "; did you mean '" + std::string(*nearest) + "'?" : "";
}

std::vector<std::string_view> command_words() {
    std::vector<std::string_view> words;
    for (const auto& [name, command] : command_names()) {
        words.push_back(name);
    }
    return words;
}

Command named_command(const std::string& word) {
    const auto found = command_names().find(word);
    if (found == command_names().end()) {
        throw UsageError("unknown command '" + word + "'" + did_you_mean(word, command_words()));
    }
    return found->second;
}

void take_word(CtlOptions& options, std::optional<Command>& command, const std::string& word) {
    if (!command) {
        command = word == HELP_WORD ? Command::HELP : named_command(word);
        return;
    }
    if (*command == Command::HELP && !options.help_topic) {
        options.help_topic = named_command(word);
        return;
    }
    if ((*command == Command::WRITE || *command == Command::VERIFY) && !options.file) {
        options.file = word;
        return;
    }
    throw UsageError("unexpected argument '" + word + "'");
}

void check_combination(const CtlOptions& options, bool output_given, bool seconds_given) {
    if (output_given && options.command != Command::READ) {
        throw UsageError("-o and --output belong to the read command");
    }
    if (seconds_given && options.command != Command::SCAN) {
        throw UsageError("--seconds belongs to the scan command");
    }
    if (options.port && (options.interface || options.channel)) {
        throw UsageError("--port cannot be combined with --interface or --channel");
    }
    if (options.interface.has_value() != options.channel.has_value()) {
        throw UsageError("--interface and --channel go together");
    }
    if ((options.command == Command::WRITE || options.command == Command::VERIFY) && !options.file) {
        throw UsageError("this command needs a configuration file");
    }
}

struct Parsing {
    CtlOptions options;
    std::optional<Command> command;
    bool output_given = false;
    bool seconds_given = false;
};

struct OptionSpec {
    const char* long_name;                             // "--port"
    const char* short_name;                            // "-p", or nullptr
    void (*take_value)(Parsing&, const std::string&);  // nullptr: a flag
    void (*set_flag)(Parsing&);
};

const std::vector<OptionSpec>& option_specs() {
    static const std::vector<OptionSpec> specs{
        {"--port", "-p", [](Parsing& p, const std::string& v) { p.options.port = v; }, nullptr},
        {"--interface", "-i", [](Parsing& p, const std::string& v) { p.options.interface = v; }, nullptr},
        {"--channel", "-c", [](Parsing& p, const std::string& v) { p.options.channel = v; }, nullptr},
        {"--timeout", nullptr, [](Parsing& p, const std::string& v) { p.options.timeout_s = parse_timeout(v); },
         nullptr},
        {"--output", "-o",
         [](Parsing& p, const std::string& v) {
             p.options.file = v;
             p.output_given = true;
         },
         nullptr},
        {"--quiet", "-q", nullptr, [](Parsing& p) { p.options.quiet = true; }},
        {"--json", nullptr, nullptr, [](Parsing& p) { p.options.json = true; }},
        {"--no-keep", nullptr, nullptr, [](Parsing& p) { p.options.keep = false; }},
        {"--address", nullptr, [](Parsing& p, const std::string& v) { p.options.address = parse_address(v); }, nullptr},
        {"--trace", nullptr, [](Parsing& p, const std::string& v) { p.options.trace = v; }, nullptr},
        {"--seconds", nullptr,
         [](Parsing& p, const std::string& v) {
             p.options.scan_s = parse_seconds("--seconds", v);
             p.seconds_given = true;
         },
         nullptr},
    };
    return specs;
}

// The entry an option names and the value written into the same argument
// ("--port=COM3", "-pCOM3"), if any.
std::pair<const OptionSpec*, std::optional<std::string>> find_option(const std::string& argument) {
    for (const OptionSpec& entry : option_specs()) {
        const std::string long_name = entry.long_name;
        if (argument == long_name || (entry.short_name != nullptr && argument == entry.short_name)) {
            return {&entry, std::nullopt};
        }
        if (argument.starts_with(long_name + "=")) {
            return {&entry, argument.substr(long_name.size() + 1)};
        }
        if (entry.short_name != nullptr && entry.take_value != nullptr && argument.size() > 2 &&
            argument.starts_with(entry.short_name)) {
            return {&entry, argument.substr(2)};
        }
    }
    std::vector<std::string_view> names;
    for (const OptionSpec& entry : option_specs()) {
        names.emplace_back(entry.long_name);
    }
    names.emplace_back("--help");
    names.emplace_back("--version");
    const std::string name = argument.substr(0, argument.find('='));
    throw UsageError("unknown option '" + argument + "'" + did_you_mean(name, names));
}

void take_option(Parsing& parsing, const std::string& argument, ArgumentReader& reader) {
    const auto [entry, inline_value] = find_option(argument);
    if (entry->take_value == nullptr) {
        if (inline_value) {
            throw UsageError(std::string(entry->long_name) + " takes no value");
        }
        entry->set_flag(parsing);
        return;
    }
    const std::string value = inline_value ? *inline_value : reader.value_of(argument);
    if (value.empty()) {
        throw UsageError(std::string(entry->long_name) + " needs a value");
    }
    entry->take_value(parsing, value);
}

bool asks_for_help_or_version(const std::string& argument) {
    return argument == "--help" || argument == "-h" || argument == "--version";
}

}  // namespace

CtlOptions parse_ctl_options(const std::vector<std::string>& arguments) {
    Parsing parsing;
    ArgumentReader reader(arguments);
    bool options_end = false;
    while (!reader.done()) {
        const std::string& argument = reader.take();
        if (!options_end && asks_for_help_or_version(argument)) {
            CtlOptions shown;
            shown.command = argument == "--version" ? Command::VERSION : Command::HELP;
            // After a command: that command's own usage.
            if (shown.command == Command::HELP && parsing.command && *parsing.command != Command::HELP) {
                shown.help_topic = parsing.command;
            }
            return shown;
        }
        if (!options_end && argument == "--") {
            options_end = true;
        } else if (!options_end && argument.size() > 1 && argument[0] == '-') {
            take_option(parsing, argument, reader);
        } else {
            take_word(parsing.options, parsing.command, argument);
        }
    }
    if (!parsing.command) {
        throw UsageError("no command given");
    }
    if (*parsing.command == Command::HELP) {
        // Help is only help: whatever else the line gave is not carried out.
        CtlOptions shown;
        shown.help_topic = parsing.options.help_topic;
        return shown;
    }
    parsing.options.command = *parsing.command;
    check_combination(parsing.options, parsing.output_given, parsing.seconds_given);
    return parsing.options;
}

std::string exit_status_meaning(int status) {
    const std::string help = ctl_help();
    const std::string mark = "\n  " + std::to_string(status) + "  ";
    const auto at = help.find(mark, help.find("Exit status:"));
    if (at == std::string::npos) {
        return "exit status " + std::to_string(status);
    }
    const auto start = at + mark.size();
    return help.substr(start, help.find('\n', start) - start);
}

std::string ctl_command_help(Command command) {
    std::string name;
    for (const auto& [word, named] : command_names()) {
        name = named == command ? word : name;
    }
    std::string help = ctl_help();
    const std::size_t commands = help.find("\nCommands:\n");
    const std::size_t entry = help.find("\n  " + name, commands);
    if (name.empty() || commands == std::string::npos || entry == std::string::npos) {
        return help;
    }
    // The entry runs to the next line that starts a command (two spaces and a
    // letter) or the end of the list (an empty line).
    std::size_t end = help.find('\n', entry + 1);
    while (end != std::string::npos && help.compare(end, 3, "\n  ") == 0 && help[end + 3] == ' ') {
        end = help.find('\n', end + 1);
    }
    const std::string block = help.substr(entry + 3, end - entry - 3);
    const std::size_t gap = block.find("  ");
    // The entry's words, as one sentence, wrapped at 80 columns.
    std::string text = "Usage: halvexctl " + block.substr(0, gap) + " [OPTIONS]\n\n";
    std::istringstream words(block.substr(gap));
    std::string line = " ";
    for (std::string word; words >> word;) {
        if (line.size() + 1 + word.size() > 79) {
            text += line + "\n";
            line = " ";
        }
        line += " " + word;
    }
    return text + line + ".\n\nThe options, '-' for a FILE and the exit statuses: halvexctl --help\n";
}

std::string ctl_help_for(const CtlOptions& options) {
    return options.help_topic ? ctl_command_help(*options.help_topic) : ctl_help();
}

std::string ctl_help() {
    return R"(Usage: halvexctl COMMAND [OPTIONS]

Reads, writes and verifies the configuration of a fan controller (J1939 address
128) through a CAN adapter, the way the Halvex window does.

Commands:
  help [COMMAND]      this text, or one command's own (also COMMAND --help)
  ports               list the adapter ports the window would offer; '*' marks
                      the one it would preselect; then the other adapters'
                      channels that are there
  read [-o FILE]      read the configuration and print it as a configuration
                      file (to standard output, or to FILE)
  write FILE          check FILE, write it, wait for the controller's status,
                      read the configuration back and compare every setting and
                      every curve point; each difference goes to standard output
  verify FILE         read the configuration and compare it with FILE; each
                      difference goes to standard output
  scan [--seconds S]  claim the host's address, ask every node for its
                      Address Claimed and list, one line per node, what was
                      heard in S seconds (default 1.5): address, NAME, groups,
                      frames

A FILE of '-' is standard input (write, verify) or standard output (read -o).

Options (--name=value works as well as --name value; '--' ends the options):
  -p, --port DEVICE   the SLCAN adapter's port (default: the port the window
                      would preselect; none or several equally good ones is a
                      usage error that lists them)
  -i, --interface KIND -c, --channel NAME
                      any adapter kind and channel, as the access point's
                      settings file names them (instead of --port)
  -o, --output FILE   read: where the configuration file goes
  --address N         the controller's J1939 address (default 128); a write
                      still goes to all nodes, only N's answer counts
  --timeout SECONDS   longest wait for each answer (default 2.0)
  --json              the result as one JSON object on standard output
  --trace FILE        write every CAN frame received and sent to FILE in the
                      candump log format (for support; at most 64 MiB); not
                      the command's own FILE
  --no-keep           keep no copy of the configurations read (by default
                      each goes into the per-user data folder's
                      halvex/configurations, as the window's do)
  -q, --quiet         only warnings and errors on standard error
  -h, --help          this text
  --version           print the version

Progress and log lines go to standard error, results to standard output.

Exit status:
  0  done (written and verified, or equal)
  2  usage or file error (nothing sent)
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
}

}  // namespace halvex::ctl
