/*
 * Turns the command and option tables into the text that halvexctl's bash completion reads.
 * completion_script puts the result of completion_lists() where the template has its placeholder
 * line. completion_lists fills each shell variable by running option_words or command_words with a
 * different test, then adds the case function from options_of_function. Nothing is cached, so each
 * call walks the tables again. Table names go into the shell text as they stand, so they must hold
 * no character that bash treats specially.
 */
#include "ctl_completion.hpp"

#include <string_view>

#include "ctl_command_table.hpp"
#include "ctl_option_table.hpp"

namespace halvex::ctl {

namespace {

// The newline belongs to the searched text: the lists end with their own newline, and without this
// one a blank line would stay behind.
constexpr std::string_view LISTS_LINE = "@HALVEXCTL_COMPLETION_LISTS@\n";

// What every command takes besides its own options; help takes nothing.
constexpr std::string_view ALWAYS = " -h --help --version --";

void add_word(std::string& words, std::string_view word) { words += (words.empty() ? "" : " ") + std::string(word); }

// Short and long names of the options that pass the test, in table order.
template <typename Test>
std::string option_words(Test test) {
    std::string words;
    for (const OptionRow& option : option_rows()) {
        // A row marked answers is left out whatever the test says, so even the list made with an
        // always-true test lacks it.
        if (!option.answers && test(option)) {
            if (!option.short_name.empty()) {
                add_word(words, option.short_name);
            }
            add_word(words, option.long_name);
        }
    }
    return words;
}

// The names of the commands that pass the test, in table order.
template <typename Test>
std::string command_words(Test test) {
    std::string words;
    for (const CommandRow& command : command_rows()) {
        if (test(command)) {
            add_word(words, command.name);
        }
    }
    return words;
}

std::string commands_with(Operand operand) {
    return command_words([operand](const CommandRow& c) { return c.operand == operand; });
}

// A short name such as -p adds just p, and the letters follow each other without blanks. The test
// for an empty name must come first, because substr(1) throws on an empty one.
std::string short_valued_letters() {
    std::string letters;
    for (const OptionRow& option : option_rows()) {
        if (option.takes_value() && !option.short_name.empty()) {
            letters += option.short_name.substr(1);
        }
    }
    return letters;
}

// "printf '%s\n' WORDS -h --help --version --": a case's list of options.
std::string printed_with_always(const std::string& words) {
    // printf repeats its format for each argument, so the shell function prints one word per line.
    // ALWAYS starts with a blank; substr(1) drops it and the separator returns only after a
    // non-empty list.
    return "printf '%s\\n' " + words + (words.empty() ? "" : " ") + std::string(ALWAYS.substr(1));
}

std::string options_of_function() {
    std::string text =
        "# The options each command takes; before the command (or after an unknown\n"
        "# one), every option.\n"
        "_halvexctl_options_of() {\n"
        "    case \"$1\" in\n";
    for (const CommandRow& command : command_rows()) {
        // Help shows the help whatever follows it: nothing to offer.
        const std::string words = option_words([&command](const OptionRow& o) { return command.takes(o); });
        text += "        " + std::string(command.name) + ") " +
                (command.command == Command::HELP ? "" : printed_with_always(words) + " ") + ";;\n";
    }
    // The arm for * must come last, since bash takes the first arm that matches.
    const std::string every = option_words([](const OptionRow&) { return true; });
    return text + "        *) " + printed_with_always(every) + " ;;\n    esac\n}\n";
}

}  // namespace

std::string completion_lists() {
    return "# Written by the build from halvexctl's command and option tables.\n"
           "_halvexctl_commands=\"" +
           command_words([](const CommandRow&) { return true; }) + "\"\n_halvexctl_file_commands=\"" +
           commands_with(Operand::CONFIGURATION_FILE) + "\"\n_halvexctl_topic_commands=\"" +
           commands_with(Operand::COMMAND_NAME) + "\"\n_halvexctl_valued=\"" +
           option_words([](const OptionRow& o) { return o.takes_value(); }) + "\"\n_halvexctl_file_valued=\"" +
           option_words([](const OptionRow& o) { return o.value_name == "FILE"; }) +
           "\"\n# Short options whose value may follow at once (-p/dev/ttyACM0).\n_halvexctl_short_valued=\"" +
           short_valued_letters() + "\"\n\n" + options_of_function();
}

std::string completion_script(const std::string& script_template) {
    std::string script = script_template;
    // A template without the line comes back unchanged, with no error, and only the first
    // occurrence is replaced.
    const auto at = script.find(LISTS_LINE);
    if (at != std::string::npos) {
        script.replace(at, LISTS_LINE.size(), completion_lists());
    }
    return script;
}

}  // namespace halvex::ctl
