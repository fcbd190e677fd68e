// halvexctl's --help and each command's own usage, written from the command
// and option tables.
#pragma once

#include <string>

#include "ctl_options.hpp"

namespace halvex::ctl {

[[nodiscard]] std::string ctl_help();
// One command's usage line and summary; ctl_help() for help itself.
[[nodiscard]] std::string ctl_command_help(Command command);
// ctl_help(), or the topic's own usage.
[[nodiscard]] std::string ctl_help_for(const CtlOptions& options);

}  // namespace halvex::ctl
