/*
 * Gathers and checks what a command needs from the file system and the command line before the bus
 * is used. load_wanted yields the configuration, refuse_unwritable_output and start_trace deal
 * with the files to be written, and choose_target settles the adapter. These four do not call each
 * other, so the order is the caller's to keep. Problems with paths, the trace or the adapter kind
 * leave as UsageError, a refused standard input as ConfigFileError. What outlasts a call is the
 * progress note and the process-wide frame trace.
 */
#include "ctl_inputs.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "can/bus/frame_trace.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/standard_input.hpp"
#include "ctl_interruption.hpp"
#include "protocol/access_point/can_settings_file.hpp"
#include "protocol/access_point/operating_system_name.hpp"
#include "protocol/config_file/config_file_hints.hpp"

namespace halvex::ctl {

namespace {

// u8string() gives UTF-8 whatever the platform's own path encoding, but in char8_t, so the bytes
// are copied into an ordinary string for messages.
std::string display_path(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return {utf8.begin(), utf8.end()};
}

protocol::MsgConfig read_standard_input_file() {
    // The limit bounds the memory used when the input is a pipe that does not end.
    const StandardInput input = read_standard_input(protocol::CONFIG_FILE_MAX_BYTES);
    switch (input.end) {
        case InputEnd::STOPPED:
            // Throws Interrupted when a stop signal is set, so that a partly read input does not
            // reach the parser; the break is reached only when none is set.
            throw_if_stop_requested();
            break;
        case InputEnd::TOO_LARGE:
            throw protocol::ConfigFileError(
                STANDARD_INPUT_NAME, 0, 0,
                fmt::format("is larger than {} bytes; not a configuration file", protocol::CONFIG_FILE_MAX_BYTES));
        case InputEnd::FAILED:
            throw protocol::ConfigFileError(
                STANDARD_INPUT_NAME, 0, 0,
                fmt::format("cannot be read ({})", std::generic_category().message(input.error)));
        case InputEnd::COMPLETE:
            break;
    }
    return protocol::read_config_file(input.bytes, STANDARD_INPUT_NAME, throw_if_stop_requested);
}

// The same file, by device and inode where it exists; by its absolute,
// normalised name where it does not yet (an output file to be made).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    // equivalent reports an error when a file is missing, which is not yet an answer: the names
    // are compared next. For example, /tmp/a/../trace.log and /tmp/trace.log agree there when a is
    // an ordinary folder.
    if (std::filesystem::equivalent(a, b, error) && !error) {
        return true;
    }
    const auto absolute_a = std::filesystem::weakly_canonical(a, error);
    // After a failure on the first path the second call is skipped, because its success would
    // clear the error. A failed look-up counts as two different files.
    const auto absolute_b = error ? b : std::filesystem::weakly_canonical(b, error);
    return !error && absolute_a == absolute_b;
}

#ifndef _WIN32
// Which of the standard streams is this very file (a shell's < or >).
std::optional<const char*> standard_stream_of(const std::filesystem::path& path) {
    struct stat file {};
    // A path that cannot be examined, such as a trace yet to be made, matches no stream.
    if (::stat(path.c_str(), &file) != 0) {
        return std::nullopt;
    }
    constexpr std::array<const char*, 3> NAMES{"standard input", "standard output", "standard error"};
    for (int fd = 0; fd < 3; ++fd) {
        struct stat stream {};
        // Only regular files count. A stream on /dev/null or a terminal may share its device with
        // the trace, since nothing there can be replaced. A closed descriptor makes fstat fail and
        // is passed over.
        if (::fstat(fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino &&
            S_ISREG(stream.st_mode)) {
            return NAMES[static_cast<std::size_t>(fd)];
        }
    }
    return std::nullopt;
}
#else
// Nothing is compared by device and inode on Windows; the check against the command's own file
// still applies.
std::optional<const char*> standard_stream_of(const std::filesystem::path& /*path*/) { return std::nullopt; }
#endif

// Must run before the trace is created, and needs options.trace to be set because the messages use
// it. A file argument that means a standard stream is not a path, so the stream check covers what
// the shell has redirected.
void refuse_own_file_as_trace(const CtlOptions& options, const std::filesystem::path& trace) {
    if (options.file && !is_standard_stream(options.file) && same_file(trace, argument_path(*options.file))) {
        throw UsageError(fmt::format("--trace {} is the command's own file {}; the trace would replace it",
                                     *options.trace, *options.file));
    }
    if (const auto stream = standard_stream_of(trace)) {
        throw UsageError(
            fmt::format("--trace {} is the file of {}; the trace would replace it", *options.trace, *stream));
    }
}

// An empty result means that the settings name no adapter and lets choose_target go on to the port
// rule. A UsageError means that they name something unusable, which must not be passed over
// silently.
std::optional<Target> configured_target(const CtlEnvironment& environment) {
    const auto found = environment.find_settings();
    if (!found) {
        return std::nullopt;
    }
    HALVEX_LOG_INFO(environment.logger, "CAN settings file: {}", display_path(found->file));
    protocol::AdapterSettings entry;
    try {
        entry = protocol::settings_for_system(found->settings, protocol::operating_system_name());
    } catch (const LookupError& error) {
        throw UsageError(error.what());
    }
    // An entry with only one of the two is dropped whole, so that half of it is never combined
    // with a default.
    if (!entry.interface || !entry.channel) {
        return std::nullopt;
    }
    const std::vector<std::string> kinds = environment.bus_kinds();
    if (std::find(kinds.begin(), kinds.end(), *entry.interface) == kinds.end()) {
        throw UsageError(fmt::format("{}: unknown adapter kind '{}' in the CAN settings file; the kinds are {}",
                                     entry.interface_place, *entry.interface, fmt::join(kinds, ", ")));
    }
    return Target{*entry.interface, *entry.channel};
}

}  // namespace

std::filesystem::path argument_path(const std::string& argument) {
#ifdef _WIN32
    // From a plain char string, Windows would take the bytes in the active code page; char8_t
    // marks them as UTF-8.
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
#else
    return std::filesystem::path(argument);
#endif
}

protocol::MsgConfig load_wanted(const CtlOptions& options, const CtlEnvironment& environment) {
    // Set before the read and reset only after it succeeds, so an interruption in between is
    // reported as "no settings were read". Except for a standard stream, options.file must hold a
    // value, as it is dereferenced below.
    note_write_progress(WriteProgress::READING_FILE);
    protocol::MsgConfig wanted;
    if (!is_standard_stream(options.file)) {
        wanted = protocol::load_config_file(argument_path(*options.file), throw_if_stop_requested);
    } else if (environment.in == &std::cin) {
        wanted = read_standard_input_file();
    } else {
        wanted = protocol::read_config_stream(*environment.in, STANDARD_INPUT_NAME, throw_if_stop_requested);
    }
    note_write_progress(WriteProgress::NOTHING_SENT);
    return wanted;
}

void refuse_unwritable_output(const CtlOptions& options) {
    if (options.command != Command::READ || !options.file || is_standard_stream(options.file)) {
        return;
    }
    const std::filesystem::path path = argument_path(*options.file);
    // A bare name such as out.json has an empty parent path, which would fail the folder test; "."
    // stands for the current folder.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw UsageError(
            fmt::format("{}: cannot be written (its folder {} does not exist)", *options.file, display_path(folder)));
    }
    if (std::filesystem::is_directory(path, error)) {
        throw UsageError(fmt::format("{}: cannot be written (it is a folder)", *options.file));
    }
#ifndef _WIN32
    // A read-only folder is no obstacle when the file is already there, because overwriting it
    // needs no new folder entry.
    if (::access(folder.c_str(), W_OK) != 0 && !std::filesystem::exists(path, error)) {
        throw UsageError(
            fmt::format("{}: cannot be written ({})", *options.file, std::generic_category().message(errno)));
    }
#endif
}

void start_trace(const CtlOptions& options, const CtlEnvironment& environment) {
    if (!options.trace) {
        return;
    }
    const std::filesystem::path path = argument_path(*options.trace);
    refuse_own_file_as_trace(options, path);
    try {
        // The callback holds its own copy of the logger, since the trace goes on reporting after
        // this function has returned.
        can::set_frame_trace(can::FrameTrace::create(
            path, can::FrameTrace::MAX_BYTES,
            [logger = environment.logger](const std::string& message) { HALVEX_LOG_ERROR(logger, "{}", message); }));
    } catch (const std::exception& error) {
        throw UsageError(error.what());
    }
}

Target choose_target(const CtlOptions& options, const CtlEnvironment& environment) {
    // Both are needed; one alone does not count here and the search moves on to the port.
    if (options.interface && options.channel) {
        const std::vector<std::string> kinds = environment.bus_kinds();
        if (std::find(kinds.begin(), kinds.end(), *options.interface) == kinds.end()) {
            // The views point into kinds, which must stay unchanged while names is in use.
            const std::vector<std::string_view> names(kinds.begin(), kinds.end());
            const auto nearest = protocol::nearest_name(*options.interface, names);
            throw UsageError(
                fmt::format("unknown adapter kind '{}' for --interface{}; the kinds are {}", *options.interface,
                            nearest ? fmt::format(" (did you mean '{}'?)", *nearest) : "", fmt::join(kinds, ", ")));
        }
        return {*options.interface, *options.channel};
    }
    if (options.port) {
        return {DEFAULT_INTERFACE, *options.port};
    }
    if (auto configured = configured_target(environment)) {
        return std::move(*configured);
    }
    // The ports are listed only when no earlier source named an adapter.
    return {DEFAULT_INTERFACE, unambiguous_port(environment.list_ports())};
}

}  // namespace halvex::ctl
