#include "ctl_commands.hpp"
#include "ctl_commands_parts.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "can/bus/frame_trace.hpp"
#include "config_compare.hpp"
#include "console/configuration_archive.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "ctl_command_table.hpp"
#include "ctl_inputs.hpp"
#include "ctl_interruption.hpp"
#include "ctl_json.hpp"
#include "ctl_link.hpp"
#include "ctl_ports.hpp"
#include "ctl_scan.hpp"
#include "protocol/access_point/can_config_loader.hpp"
#include "protocol/access_point/can_settings_file.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/config_file/config_file.hpp"
#include "protocol/config_file/config_file_comments.hpp"

namespace halvex::ctl {

using protocol::MsgConfig;
using protocol::MsgConfigStatus;

// Callers ask link.lost() right after an exchange and before they look at its result: a broken
// link also leaves no answer, and would otherwise be reported as EXIT_NO_ANSWER.
int link_lost(const CtlEnvironment& environment) {
    HALVEX_LOG_ERROR(environment.logger, "CAN device disconnected");
    return EXIT_LINK_LOST;
}

// Each difference on standard output (or into the JSON object); EXIT_DIFFERENT
// when there is any.
int report_differences(const MsgConfig& expected, const MsgConfig& read, Run& run) {
    const auto differences = config_difference_list(expected, read);
    if (run.options.json) {
        // Added even when empty: "differences": [] tells a script that the comparison took place.
        run.found.add("differences", differences_json(differences));
    } else {
        for (const ConfigDifference& difference : differences) {
            run.environment.out << difference.text() << '\n';
        }
        run.environment.out.flush();
    }
    return differences.empty() ? EXIT_DONE : EXIT_DIFFERENT;
}

// The unit by the NAME it claimed on this link: in the log, and for --json.
void name_controller(CtlLink& link, Run& run) {
    link.session().report_controller_name();
    run.found.add("controller", controller_json(link.session().controller_address(), link.session().controller_name()));
}

void set_up_session(CtlLink& link, const Run& run) {
    link.session().set_controller_address(run.options.address);
    if (run.options.keep && !run.environment.kept_configurations.empty()) {
        link.session().keep_reads_with(console::configuration_keeper(
            run.environment.logger, console::ConfigurationArchive(run.environment.kept_configurations)));
    }
}

namespace {

// The exit status for a record's status, once report_read has logged it.
int status_exit(const MsgConfig& record) {
    switch (record.config_status) {
        case MsgConfigStatus::STATUS_OK:
            return EXIT_DONE;
        case MsgConfigStatus::STATUS_BUSY:
            return EXIT_BUSY;
        // Every status other than OK and BUSY counts as a refusal, a value without a name
        // included.
        default:
            return EXIT_REFUSED;
    }
}

int to_standard_output(const std::string& text, const CtlEnvironment& environment) {
    environment.out << text;
    // Flushed before the check, since a full disk or a closed pipe may show only when the buffered
    // text goes out.
    environment.out.flush();
    if (!environment.out) {
        HALVEX_LOG_ERROR(environment.logger, "Cannot write the configuration to standard output");
        return EXIT_USAGE;
    }
    return EXIT_DONE;
}

// The whole text first, so that a file that cannot be written is refused
// before anything else is lost.
int put_result(const std::string& text, Run& run) {
    const CtlOptions& options = run.options;
    if (!options.file || is_standard_stream(options.file)) {
        return options.json ? EXIT_DONE : to_standard_output(text, run.environment);
    }
    errno = 0;
    // Text mode: the platform's line end, as on standard output.
    std::ofstream file(argument_path(*options.file), std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        const int error = errno;
        *run.environment.errors << "halvexctl: " << *options.file << ": cannot be written"
                                << (error != 0 ? " (" + std::generic_category().message(error) + ")" : "") << '\n';
        return EXIT_USAGE;
    }
    run.found.add_text("file", *options.file);
    HALVEX_LOG_INFO(run.environment.logger, "Configuration saved to {}", *options.file);
    return EXIT_DONE;
}

// A controller may report a curve that the file's rules refuse; such a file
// cannot be written back as it stands, which the user should know now.
void warn_if_not_writable(const std::string& text, const CtlEnvironment& environment) {
    // Parses the text just made and drops the result. A refusal is only a warning: the read itself
    // succeeded, and the text is still saved or printed.
    try {
        (void)protocol::read_config_file(text, "the configuration read");
    } catch (const protocol::ConfigFileError& error) {
        HALVEX_LOG_WARNING(environment.logger, "The controller's configuration cannot be written back as read: {}",
                           error.what());
    }
}

// Connects and reads the configuration: the record when the controller
// answered with STATUS_OK, else the exit status (the reason is logged).
std::variant<MsgConfig, int> connect_and_read(Run& run, const Target& target) {
    CtlLink link(run.environment.logger, run.options.timeout_s);
    if (!link.open(target.interface, target.channel)) {
        return EXIT_NOT_OPENED;
    }
    set_up_session(link, run);
    const std::optional<MsgConfig> record = link.session().read_config_data();
    if (link.lost()) {
        return link_lost(run.environment);
    }
    if (!link.session().report_read(record)) {
        return EXIT_NO_ANSWER;
    }
    name_controller(link, run);
    if (const int status = status_exit(*record); status != EXIT_DONE) {
        return status;
    }
    return *record;
}

}  // namespace

int read_command(Run& run) {
    const auto read = connect_and_read(run, choose_target(run.options, run.environment));
    if (const int* status = std::get_if<int>(&read)) {
        return *status;
    }
    const MsgConfig& record = std::get<MsgConfig>(read);
    const std::string text = protocol::write_config_file(record, protocol::setting_comments(record));
    warn_if_not_writable(text, run.environment);
    run.found.add("configuration", config_json(record));
    return put_result(text, run);
}

int verify_command(Run& run) {
    const auto read = connect_and_read(run, choose_target(run.options, run.environment));
    if (const int* status = std::get_if<int>(&read)) {
        return *status;
    }
    run.found.add("configuration", config_json(std::get<MsgConfig>(read)));
    if (report_differences(*run.wanted, std::get<MsgConfig>(read), run) != EXIT_DONE) {
        HALVEX_LOG_ERROR(run.environment.logger, "The controller's configuration differs from {}", *run.options.file);
        return EXIT_DIFFERENT;
    }
    HALVEX_LOG_INFO(run.environment.logger, "The controller's configuration equals {}", *run.options.file);
    return EXIT_DONE;
}

// Listens in steps, so that a stop request ends the wait at once.
int scan_command(Run& run) {
    const Target target = choose_target(run.options, run.environment);
    CtlLink link(run.environment.logger, run.options.timeout_s);
    if (!link.open(target.interface, target.channel)) {
        return EXIT_NOT_OPENED;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(run.options.scan_s);
    while (std::chrono::steady_clock::now() < until && !link.lost()) {
        throw_if_stop_requested();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (link.lost()) {
        return link_lost(run.environment);
    }
    const auto nodes = other_nodes(link.heard_nodes());
    HALVEX_LOG_INFO(run.environment.logger, "{} node{} heard in {} s", nodes.size(), nodes.size() == 1 ? "" : "s",
                    run.options.scan_s);
    if (run.options.json) {
        run.found.add("nodes", scan_json(nodes));
    } else {
        for (const std::string& line : scan_lines(nodes)) {
            run.environment.out << line << '\n';
        }
        run.environment.out.flush();
    }
    return nodes.empty() ? EXIT_NO_ANSWER : EXIT_DONE;
}

int ports_command(Run& run) {
    const CtlEnvironment& environment = run.environment;
    const std::vector<console::PortInfo> ports = environment.list_ports();
    const can::BusChannelListing listing =
        environment.list_bus_channels ? environment.list_bus_channels() : can::BusChannelListing{};
    // A vendor plugin without its driver library is normal, not a fault: only
    // a support session (HALVEX_LOG_LEVEL=debug) hears of it.
    for (const can::BusKindProblem& problem : listing.problems) {
        HALVEX_LOG_DEBUG(environment.logger, "No {} channels listed: {}", problem.kind, problem.text);
    }
    auto lines = port_lines(ports);
    const auto channels = bus_channel_lines(listing);
    lines.insert(lines.end(), channels.begin(), channels.end());
    if (lines.empty()) {
        HALVEX_LOG_WARNING(environment.logger, "No adapter port found");
    }
    if (run.options.json) {
        run.found.add("ports", ports_json(ports)).add("channels", bus_channels_json(listing));
        return EXIT_DONE;
    }
    for (const std::string& line : lines) {
        environment.out << line << '\n';
    }
    environment.out.flush();
    return EXIT_DONE;
}

namespace {

// The trace that was asked for lost frames (its failure was logged).
bool trace_lost() {
    const auto trace = can::frame_trace();
    return trace && trace->failed();
}

// What every command needs first, in the order that keeps every file safe
// (ctl_inputs.hpp); then the command's own function.
int run_command(Run& run) {
    const CtlOptions& options = run.options;
    const CommandRow& command = *command_row(options.command);
    if (options.json && command.takes(*option_named("--output")) && is_standard_stream(options.file)) {
        throw UsageError("--json and -o - cannot both have standard output");
    }
    if (command.operand == Operand::CONFIGURATION_FILE) {
        run.wanted = load_wanted(options, run.environment);
    }
    refuse_unwritable_output(options);
    // Only once the files are read: the trace may not replace one of them.
    start_trace(options, run.environment);
    return command.run(run);
}

void print_json(const Run& run, int status, const std::string& error) {
    JsonObject object;
    object.add_text("command", std::string(command_row(run.options.command)->name)).add_number("exit_status", status);
    if (status != EXIT_DONE) {
        object.add_text("error", error.empty() ? exit_status_meaning(status) : error);
    }
    object.append(run.found);
    run.environment.out << object.text() << '\n';
    run.environment.out.flush();
}

}  // namespace

// The default of CtlEnvironment::find_settings; empty when there is no such file, and
// choose_target() then falls back on the ports.
std::optional<protocol::FoundCanSettings> find_ctl_can_settings() {
    return protocol::find_can_settings(protocol::can_settings_directories(),
                                       protocol::CanConfigLoader::CAN_CONFIG_PATH_LOCAL,
                                       protocol::CanConfigLoader::CAN_CONFIG_PATH_GLOBAL);
}

int run_ctl_command(const CtlOptions& options, const CtlEnvironment& environment) {
    Run run{options, environment, {}};
    int status = EXIT_DONE;
    std::string error;
    try {
        status = run_command(run);
        status = status == EXIT_DONE && trace_lost() ? EXIT_TRACE_LOST : status;
    } catch (const protocol::ConfigFileError& refused) {
        error = refused.what();
        status = EXIT_USAGE;
    } catch (const UsageError& refused) {
        error = refused.what();
        status = EXIT_USAGE;
    } catch (const Interrupted& stop) {
        // The caller says how far the command had come; a script reading
        // standard output still gets its one object.
        if (options.json) {
            print_json(run, interrupted_exit_status(stop.signal_number()), "interrupted");
        }
        throw;
    }
    if (!error.empty()) {
        *environment.errors << "halvexctl: " << error << '\n';
    }
    if (options.json) {
        print_json(run, status, error);
    }
    return status;
}

}  // namespace halvex::ctl
