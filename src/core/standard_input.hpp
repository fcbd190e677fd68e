// Standard input read so that a stop request ends the read: a pipe whose
// writer keeps it open, or a terminal nobody types into, must not keep the
// program from stopping.
#pragma once

#include <cstddef>
#include <string>

namespace halvex {

enum class InputEnd {
    COMPLETE,   // the end of the input came
    TOO_LARGE,  // more than the limit
    STOPPED,    // a stop request (stop_signals.hpp) came first
    FAILED,     // the system refused the read; error holds its errno
};

struct StandardInput {
    std::string bytes;
    InputEnd end = InputEnd::COMPLETE;
    int error = 0;
};

// All of standard input, at most limit bytes. On POSIX the read waits on
// standard input and the stop request's pipe together (install the stop
// handlers first); on Windows a stop request cancels the read in progress.
[[nodiscard]] StandardInput read_standard_input(std::size_t limit);

}  // namespace halvex
