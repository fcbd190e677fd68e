// What the commands of halvexctl share across their files: the run's
// findings for --json, the adapter chosen, and the steps more than one
// command takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ctl_commands.hpp"
#include "ctl_inputs.hpp"
#include "ctl_json.hpp"
#include "ctl_link.hpp"
#include "ctl_options.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::ctl {

// What one command found, for --json; members after "command" and
// "exit_status".
struct Run {
    const CtlOptions& options;
    const CtlEnvironment& environment;
    JsonObject found;
    // write, verify: the configuration file, read before anything else.
    std::optional<protocol::MsgConfig> wanted{};
};

// Logs the lost link; EXIT_LINK_LOST.
int link_lost(const CtlEnvironment& environment);

// Each difference on standard output (or into the JSON object); EXIT_DIFFERENT
// when there is any.
int report_differences(const protocol::MsgConfig& expected, const protocol::MsgConfig& read, Run& run);

// The unit by the NAME it claimed on this link: in the log, and for --json.
void name_controller(CtlLink& link, Run& run);

// The session as the command line asks: the controller's address, and every
// configuration it reads kept unless the command line or the environment
// says otherwise.
void set_up_session(CtlLink& link, const Run& run);

// The commands as the command table runs them, each returning its exit status.
int ports_command(Run& run);
int read_command(Run& run);
// Writes run.wanted, judges the status and verifies the write by reading it back.
int write_command(Run& run);
int verify_command(Run& run);
int scan_command(Run& run);

}  // namespace halvex::ctl
