/*
 * Turns the argument list into a CtlOptions or throws UsageError. Each argument is taken in turn
 * as a request answered at once, the "--" marker, an option or a plain word, and what it says is
 * gathered in a Parsing. Options and words may come in any order, so whether they fit together is
 * checked only after the last one. A help or version request ends the parsing where it stands, but
 * a bad argument before it is still reported first.
 */
#include "ctl_options.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ctl_command_table.hpp"
#include "ctl_option_table.hpp"
#include "protocol/config_file/config_file_hints.hpp"

namespace halvex::ctl {

namespace {

// Walks the arguments once, front to back. It keeps a reference to the list, which must outlive
// it, and take() checks no bound, so done() has to be asked first.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : _arguments(arguments) {}
    [[nodiscard]] bool done() const { return _next >= _arguments.size(); }
    const std::string& take() { return _arguments[_next++]; }
    // Takes the next argument whatever it looks like: in "--port --json" the port becomes
    // "--json".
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
std::string did_you_mean(const std::string& word, const std::vector<std::string_view>& names) {
    const auto nearest = protocol::nearest_name(word, names);
    return nearest ? "; did you mean '" + std::string(*nearest) + "'?" : "";
}

const CommandRow& named_command(const std::string& word) {
    if (const CommandRow* row = command_named(word)) {
        return *row;
    }
    // The names are gathered only once the lookup has failed, for the suggestion in the message.
    std::vector<std::string_view> names;
    for (const CommandRow& row : command_rows()) {
        names.push_back(row.name);
    }
    throw UsageError("unknown command '" + word + "'" + did_you_mean(word, names));
}

// What the arguments so far have said. command stays null until the first plain word; given points
// into option_rows() and holds a repeated option more than once.
struct Parsing {
    CtlOptions options;
    const CommandRow* command = nullptr;
    std::vector<const OptionRow*> given;
};

// The first word is the command, and its operand kind decides whether one more is welcome. "help
// read" stores read as the topic; in "help read write" the topic is already set, so the last word
// is refused.
void take_word(Parsing& parsing, const std::string& word) {
    if (parsing.command == nullptr) {
        parsing.command = &named_command(word);
        return;
    }
    const Operand operand = parsing.command->operand;
    if (operand == Operand::COMMAND_NAME && !parsing.options.help_topic) {
        parsing.options.help_topic = named_command(word).command;
        return;
    }
    if (operand == Operand::CONFIGURATION_FILE && !parsing.options.file) {
        parsing.options.file = word;
        return;
    }
    throw UsageError("unexpected argument '" + word + "'");
}

// "-o and --output belong to the read command"
std::string belongs_text(const OptionRow& option) {
    std::string names = option.short_name.empty() ? "" : std::string(option.short_name) + " and ";
    names += std::string(option.long_name) + (option.short_name.empty() ? " belongs" : " belong");
    std::vector<std::string_view> owners;
    for (const CommandRow& command : command_rows()) {
        if (command.takes(option)) {
            owners.push_back(command.name);
        }
    }
    std::string text = names + " to the ";
    for (std::size_t i = 0; i < owners.size(); ++i) {
        // Joins the owners as in a sentence: two give "a and b", three give "a, b and c".
        text += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + std::string(owners[i]);
    }
    return text + (owners.size() == 1 ? " command" : " commands");
}

// Needs a command, which it uses without a test. An option that the command does not take is an
// error only when its row says only_where_taken.
void check_combination(const Parsing& parsing) {
    for (const OptionRow& option : option_rows()) {
        // Comparing addresses works because both pointers lead into the same static table.
        const bool given = std::find(parsing.given.begin(), parsing.given.end(), &option) != parsing.given.end();
        if (given && option.only_where_taken && !parsing.command->takes(option)) {
            throw UsageError(belongs_text(option));
        }
    }
    const CtlOptions& options = parsing.options;
    if (options.port && (options.interface || options.channel)) {
        throw UsageError("--port cannot be combined with --interface or --channel");
    }
    // True when exactly one of the two was given.
    if (options.interface.has_value() != options.channel.has_value()) {
        throw UsageError("--interface and --channel go together");
    }
    if (parsing.command->operand == Operand::CONFIGURATION_FILE && !options.file) {
        throw UsageError("this command needs a configuration file");
    }
}

// The row an option names and the value written into the same argument
// ("--port=COM3", "-pCOM3"), if any.
std::pair<const OptionRow*, std::optional<std::string>> find_option(const std::string& argument) {
    for (const OptionRow& entry : option_rows()) {
        const std::string long_name(entry.long_name);
        if (entry.answers) {
            continue;  // answered_at_once(), and only when written exactly so
        }
        if (entry.is_named(argument)) {
            return {&entry, std::nullopt};
        }
        // "--port=COM3" is cut after seven characters and leaves "COM3". A flag written this way
        // is matched too, so that take_option() can say that it takes no value.
        if (argument.starts_with(long_name + "=")) {
            return {&entry, argument.substr(long_name.size() + 1)};
        }
        // Only options with a value may have text attached to the short name, so "-pCOM3" gives
        // "COM3" while "-qx" is unknown. The cut at 2 relies on short names being a dash and one
        // letter.
        if (entry.takes_value() && !entry.short_name.empty() && argument.size() > 2 &&
            argument.starts_with(entry.short_name)) {
            return {&entry, argument.substr(2)};
        }
    }
    std::vector<std::string_view> names;
    for (const OptionRow& entry : option_rows()) {
        names.push_back(entry.long_name);
    }
    // Only the part before '=' is compared, so the value in "--prot=COM3" does not spoil the
    // suggestion. Without '=' the whole argument is used.
    const std::string name = argument.substr(0, argument.find('='));
    throw UsageError("unknown option '" + argument + "'" + did_you_mean(name, names));
}

void take_option(Parsing& parsing, const std::string& argument, ArgumentReader& reader) {
    const auto [entry, inline_value] = find_option(argument);
    parsing.given.push_back(entry);
    if (!entry->takes_value()) {
        if (inline_value) {
            throw UsageError(std::string(entry->long_name) + " takes no value");
        }
        entry->set(parsing.options, {});
        return;
    }
    const std::string value = inline_value ? *inline_value : reader.value_of(argument);
    // Catches both "--port=" and an empty argument after "--port".
    if (value.empty()) {
        throw UsageError(std::string(entry->long_name) + " needs a value");
    }
    entry->set(parsing.options, value);
}

// --help, -h or --version, written exactly so.
std::optional<Command> answered_at_once(const std::string& argument) {
    for (const OptionRow& entry : option_rows()) {
        if (entry.answers && entry.is_named(argument)) {
            return entry.answers;
        }
    }
    return std::nullopt;
}

// Starts from fresh options, so whatever the line set before the request is dropped. "read --help"
// keeps read as the topic, while "help --help" has none.
CtlOptions answer(Command shown, const Parsing& parsing) {
    CtlOptions options;
    options.command = shown;
    // After a command: that command's own usage.
    if (shown == Command::HELP && parsing.command && parsing.command->command != Command::HELP) {
        options.help_topic = parsing.command->command;
    }
    return options;
}

}  // namespace

CtlOptions parse_ctl_options(const std::vector<std::string>& arguments) {
    Parsing parsing;
    ArgumentReader reader(arguments);
    bool options_end = false;
    while (!reader.done()) {
        const std::string& argument = reader.take();
        // Tested before anything else, but not after "--", where "--help" is a plain word.
        if (const auto shown = options_end ? std::nullopt : answered_at_once(argument)) {
            return answer(*shown, parsing);
        }
        // Must come before the option test, which "--" would also pass. A second "--" counts as a
        // word.
        if (!options_end && argument == "--") {
            // A lone "-" is too short for an option and falls through to take_word(), as it names
            // a standard stream.
            options_end = true;
        } else if (!options_end && argument.size() > 1 && argument[0] == '-') {
            take_option(parsing, argument, reader);
        } else {
            take_word(parsing, argument);
        }
    }
    if (parsing.command == nullptr) {
        throw UsageError("no command given");
    }
    if (parsing.command->command == Command::HELP) {
        // Help is only help: whatever else the line gave is not carried out.
        CtlOptions shown;
        // The command needs no assignment, because CtlOptions starts out as HELP.
        shown.help_topic = parsing.options.help_topic;
        return shown;
    }
    parsing.options.command = parsing.command->command;
    check_combination(parsing);
    return parsing.options;
}

}  // namespace halvex::ctl
