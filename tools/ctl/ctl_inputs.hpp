// What a command takes in before it touches the bus, in the order that keeps
// every file safe: the configuration file (or standard input) first; then
// the trace, which may be none of the command's own files and is made only
// now; then the adapter, from the command line or, only when that names
// none, from the CAN settings file.
#pragma once

#include <filesystem>
#include <string>

#include "ctl_commands.hpp"
#include "ctl_options.hpp"
#include "protocol/config_file/config_file.hpp"

namespace halvex::ctl {

inline constexpr const char* STANDARD_INPUT_NAME = "<stdin>";

// An argument as a path: UTF-8 on Windows (main takes the arguments from Qt),
// the system's own bytes elsewhere.
[[nodiscard]] std::filesystem::path argument_path(const std::string& argument);

// The configuration that write and verify send or compare. Standard input
// ("-") is read so that a stop request ends the read (Interrupted); so is
// the check of a long file. ConfigFileError for a refused file.
[[nodiscard]] protocol::MsgConfig load_wanted(const CtlOptions& options, const CtlEnvironment& environment);

// read -o FILE into a folder that is not there (or is not writable), or onto
// a folder: a UsageError before the adapter is opened, so that status 2
// still means nothing was sent.
void refuse_unwritable_output(const CtlOptions& options);

// Starts --trace FILE for the rest of the process, each frame's failure told
// on the logger once. UsageError when FILE is the command's input or output
// file or one of the standard streams' files (the same file by device and
// inode, whatever its name), or cannot be made.
void start_trace(const CtlOptions& options, const CtlEnvironment& environment);

struct Target {
    std::string interface;
    std::string channel;
};

// The adapter: --interface and --channel, else --port, else the CAN settings
// file's entry for this system when it names both (the file is read only
// then), else the port rule. UsageError for an unknown kind, given or from
// the file, and for a broken settings file (naming it and the line).
[[nodiscard]] Target choose_target(const CtlOptions& options, const CtlEnvironment& environment);

}  // namespace halvex::ctl
