#include "ctl_commands.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <variant>

#include "config_compare.hpp"
#include "core/log.hpp"
#include "ctl_interruption.hpp"
#include "ctl_link.hpp"
#include "ctl_ports.hpp"
#include "protocol/config_file.hpp"

namespace halvex::ctl {

namespace {

using protocol::MsgConfig;
using protocol::MsgConfigStatus;

// Arguments are UTF-8 on Windows (main takes them from Qt) and the system's
// own bytes elsewhere.
std::filesystem::path argument_path(const std::string& argument) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
#else
    return std::filesystem::path(argument);
#endif
}

struct Target {
    std::string interface;
    std::string channel;
};

Target choose_target(const CtlOptions& options, const CtlEnvironment& environment) {
    if (options.interface && options.channel) {
        return {*options.interface, *options.channel};
    }
    if (options.port) {
        return {DEFAULT_INTERFACE, *options.port};
    }
    return {DEFAULT_INTERFACE, unambiguous_port(environment.list_ports())};
}

// The exit status for a record's status, once report_read has logged it.
int status_exit(const MsgConfig& record) {
    switch (record.config_status) {
        case MsgConfigStatus::STATUS_OK:
            return EXIT_DONE;
        case MsgConfigStatus::STATUS_BUSY:
            return EXIT_BUSY;
        default:
            return EXIT_REFUSED;
    }
}

int link_lost(const CtlEnvironment& environment) {
    HALVEX_LOG_ERROR(environment.logger, "CAN device disconnected");
    return EXIT_LINK_LOST;
}

// Each difference on standard output; EXIT_DIFFERENT when there is any.
int print_differences(const MsgConfig& expected, const MsgConfig& read, const CtlEnvironment& environment) {
    const auto differences = config_differences(expected, read);
    for (const std::string& difference : differences) {
        environment.out << difference << '\n';
    }
    environment.out.flush();
    return differences.empty() ? EXIT_DONE : EXIT_DIFFERENT;
}

// The whole text first, so that a file that cannot be written is refused
// before anything else is lost.
int put_result(const std::string& text, const CtlOptions& options, const CtlEnvironment& environment) {
    if (!options.file) {
        environment.out << text;
        environment.out.flush();
        if (!environment.out) {
            HALVEX_LOG_ERROR(environment.logger, "Cannot write the configuration to standard output");
            return EXIT_USAGE;
        }
        return EXIT_DONE;
    }
    std::ofstream file(argument_path(*options.file), std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        HALVEX_LOG_ERROR(environment.logger, "Cannot write {}", *options.file);
        return EXIT_USAGE;
    }
    HALVEX_LOG_INFO(environment.logger, "Configuration saved to {}", *options.file);
    return EXIT_DONE;
}

// A controller may report a curve that the file's rules refuse; such a file
// cannot be written back as it stands, which the user should know now.
void warn_if_not_writable(const std::string& text, const CtlEnvironment& environment) {
    try {
        (void)protocol::read_config_file(text, "the configuration read");
    } catch (const protocol::ConfigFileError& error) {
        HALVEX_LOG_WARNING(environment.logger, "The controller's configuration cannot be written back as read: {}",
                           error.what());
    }
}

// Connects and reads the configuration: the record when the controller
// answered with STATUS_OK, else the exit status (the reason is logged).
std::variant<MsgConfig, int> connect_and_read(const CtlOptions& options, const CtlEnvironment& environment,
                                              const Target& target) {
    CtlLink link(environment.logger, options.timeout_s);
    if (!link.open(target.interface, target.channel)) {
        return EXIT_NOT_OPENED;
    }
    const std::optional<MsgConfig> record = link.session().read_config_data();
    if (link.lost()) {
        return link_lost(environment);
    }
    if (!link.session().report_read(record)) {
        return EXIT_NO_ANSWER;
    }
    if (const int status = status_exit(*record); status != EXIT_DONE) {
        return status;
    }
    return *record;
}

int read_command(const CtlOptions& options, const CtlEnvironment& environment, const Target& target) {
    const auto read = connect_and_read(options, environment, target);
    if (const int* status = std::get_if<int>(&read)) {
        return *status;
    }
    const MsgConfig& record = std::get<MsgConfig>(read);
    const std::string text = protocol::write_config_file(record, setting_comments(record));
    warn_if_not_writable(text, environment);
    return put_result(text, options, environment);
}

int verify_command(const CtlOptions& options, const CtlEnvironment& environment, const Target& target,
                   const MsgConfig& wanted) {
    const auto read = connect_and_read(options, environment, target);
    if (const int* status = std::get_if<int>(&read)) {
        return *status;
    }
    if (print_differences(wanted, std::get<MsgConfig>(read), environment) != EXIT_DONE) {
        HALVEX_LOG_ERROR(environment.logger, "The controller's configuration differs from {}", *options.file);
        return EXIT_DIFFERENT;
    }
    HALVEX_LOG_INFO(environment.logger, "The controller's configuration equals {}", *options.file);
    return EXIT_DONE;
}

// After STATUS_OK: every field and every point must come back as written.
int verify_write(CtlLink& link, const CtlEnvironment& environment, const MsgConfig& written) {
    const std::optional<MsgConfig> read_back = link.session().read_config_data();
    if (link.lost()) {
        return link_lost(environment);
    }
    if (!read_back) {
        HALVEX_LOG_ERROR(environment.logger, "Write failed: no response during verification");
        return EXIT_NO_ANSWER;
    }
    const int differ = print_differences(written, *read_back, environment);
    if (differ != EXIT_DONE || read_back->config_status != MsgConfigStatus::STATUS_OK) {
        HALVEX_LOG_ERROR(environment.logger, "Write failed: verification mismatch");
        return EXIT_DIFFERENT;
    }
    HALVEX_LOG_INFO(environment.logger, "Configuration written and verified successfully");
    return EXIT_DONE;
}

int write_command(const CtlOptions& options, const CtlEnvironment& environment, const Target& target,
                  const MsgConfig& wanted) {
    CtlLink link(environment.logger, options.timeout_s);
    if (!link.open(target.interface, target.channel)) {
        return EXIT_NOT_OPENED;
    }
    note_write_progress(WriteProgress::SENT_UNANSWERED);
    const std::optional<std::uint8_t> status = link.session().write_config(wanted);
    if (link.lost()) {
        return link_lost(environment);
    }
    if (status == protocol::value_of(MsgConfigStatus::STATUS_OK)) {
        note_write_progress(WriteProgress::ACCEPTED_UNVERIFIED);
        return verify_write(link, environment, wanted);
    }
    switch (link.session().finish_write(status, wanted)) {
        case protocol::WriteOutcome::NO_STATUS:
            return EXIT_NO_ANSWER;
        case protocol::WriteOutcome::DEVICE_BUSY:
            return EXIT_BUSY;
        default:
            return EXIT_REFUSED;
    }
}

int ports_command(const CtlEnvironment& environment) {
    auto lines = port_lines(environment.list_ports());
    if (environment.list_bus_channels) {
        const can::BusChannelListing listing = environment.list_bus_channels();
        const auto channels = bus_channel_lines(listing);
        lines.insert(lines.end(), channels.begin(), channels.end());
        // A vendor plugin without its driver library is normal, not a fault.
        for (const can::BusKindProblem& problem : listing.problems) {
            HALVEX_LOG_INFO(environment.logger, "No {} channels listed: {}", problem.kind, problem.text);
        }
    }
    if (lines.empty()) {
        HALVEX_LOG_WARNING(environment.logger, "No adapter port found");
    }
    for (const std::string& line : lines) {
        environment.out << line << '\n';
    }
    environment.out.flush();
    return EXIT_DONE;
}

}  // namespace

int run_ctl_command(const CtlOptions& options, const CtlEnvironment& environment) {
    if (options.command == Command::PORTS) {
        return ports_command(environment);
    }
    std::optional<MsgConfig> wanted;
    try {
        if (options.command == Command::WRITE || options.command == Command::VERIFY) {
            wanted = protocol::load_config_file(argument_path(*options.file));
        }
        const Target target = choose_target(options, environment);
        if (options.command == Command::READ) {
            return read_command(options, environment, target);
        }
        return options.command == Command::WRITE ? write_command(options, environment, target, *wanted)
                                                 : verify_command(options, environment, target, *wanted);
    } catch (const protocol::ConfigFileError& error) {
        HALVEX_LOG_ERROR(environment.logger, "Configuration file refused: {}", error.what());
        return EXIT_USAGE;
    } catch (const UsageError& error) {
        HALVEX_LOG_ERROR(environment.logger, "{}", error.what());
        return EXIT_USAGE;
    }
}

}  // namespace halvex::ctl
