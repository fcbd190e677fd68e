// The lists of halvexctl's bash completion, written from the command and
// option tables, so that the completion offers what the program takes.
#pragma once

#include <string>

namespace halvex::ctl {

// Bash: the variables and the function _halvexctl_options_of that the
// completion script's code reads.
[[nodiscard]] std::string completion_lists();

// The template with its line "@HALVEXCTL_COMPLETION_LISTS@" replaced by
// completion_lists().
[[nodiscard]] std::string completion_script(const std::string& script_template);

}  // namespace halvex::ctl
