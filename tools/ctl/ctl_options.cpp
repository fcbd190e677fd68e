#include "ctl_options.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

namespace halvex::ctl {

namespace {

const std::map<std::string, Command>& command_names() {
    static const std::map<std::string, Command> names{
        {"ports", Command::PORTS}, {"read", Command::READ}, {"write", Command::WRITE}, {"verify", Command::VERIFY}};
    return names;
}

double parse_timeout(const std::string& text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0.0 || value > 3600.0) {
        throw UsageError("--timeout takes a number of seconds above 0 and up to 3600, not '" + text + "'");
    }
    return value;
}

class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : _arguments(arguments) {}
    [[nodiscard]] bool done() const { return _next >= _arguments.size(); }
    const std::string& take() { return _arguments[_next++]; }
    const std::string& value_of(const std::string& option) {
        if (done()) {
            throw UsageError(option + " needs a value");
        }
        return take();
    }

private:
    const std::vector<std::string>& _arguments;
    std::size_t _next = 0;
};

void take_word(CtlOptions& options, std::optional<Command>& command, const std::string& word) {
    if (!command) {
        const auto found = command_names().find(word);
        if (found == command_names().end()) {
            throw UsageError("unknown command '" + word + "'");
        }
        command = found->second;
        return;
    }
    if ((*command == Command::WRITE || *command == Command::VERIFY) && !options.file) {
        options.file = word;
        return;
    }
    throw UsageError("unexpected argument '" + word + "'");
}

void check_combination(const CtlOptions& options) {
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

}  // namespace

CtlOptions parse_ctl_options(const std::vector<std::string>& arguments) {
    CtlOptions options;
    std::optional<Command> command;
    ArgumentReader reader(arguments);
    while (!reader.done()) {
        const std::string& argument = reader.take();
        if (argument == "--help" || argument == "-h" || argument == "--version") {
            CtlOptions shown;
            shown.command = argument == "--version" ? Command::VERSION : Command::HELP;
            return shown;
        }
        if (argument == "--port") {
            options.port = reader.value_of(argument);
        } else if (argument == "--interface") {
            options.interface = reader.value_of(argument);
        } else if (argument == "--channel") {
            options.channel = reader.value_of(argument);
        } else if (argument == "--timeout") {
            options.timeout_s = parse_timeout(reader.value_of(argument));
        } else if (argument == "-q" || argument == "--quiet") {
            options.quiet = true;
        } else if (argument == "-o") {
            if (command != Command::READ) {
                throw UsageError("-o belongs to the read command");
            }
            options.file = reader.value_of(argument);
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw UsageError("unknown option '" + argument + "'");
        } else {
            take_word(options, command, argument);
        }
    }
    if (!command) {
        throw UsageError("no command given");
    }
    options.command = *command;
    check_combination(options);
    return options;
}

std::string ctl_help() {
    return R"(Usage: halvexctl COMMAND [OPTIONS]

Reads, writes and verifies the configuration of a fan controller (J1939 address
128) through a CAN adapter, the way the Halvex window does.

Commands:
  ports               list the adapter ports the window would offer; '*' marks
                      the one it would preselect
  read [-o FILE]      read the configuration and print it as a configuration
                      file (to standard output, or to FILE)
  write FILE          check FILE, write it, wait for the controller's status,
                      read the configuration back and compare every setting and
                      every curve point; each difference goes to standard output
  verify FILE         read the configuration and compare it with FILE; each
                      difference goes to standard output

Options:
  --port DEVICE       the SLCAN adapter's port (default: the port the window
                      would preselect; none or several equally good ones is a
                      usage error that lists them)
  --interface KIND --channel NAME
                      any adapter kind and channel, as the access point's
                      settings file names them (instead of --port)
  --timeout SECONDS   longest wait for each answer (default 2.0)
  -q, --quiet         only warnings and errors on standard error
  -h, --help          this text
  --version           print the version

Progress and log lines go to standard error, results to standard output.

Exit status:
  0  done (written and verified, or equal)
  2  usage or file error (nothing sent)
  3  adapter cannot be opened or the address not claimed
  4  no answer within the time-out
  5  controller busy (240)
  6  controller refused (234 or another status)
  7  read back or compared differently
  8  the link was lost
)";
}

}  // namespace halvex::ctl
