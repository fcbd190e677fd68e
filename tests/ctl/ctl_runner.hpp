// Runs the built halvexctl as its own process and collects what it printed
// and how it ended.
#pragma once

#include <string>
#include <vector>

namespace halvex::ctl::test {

struct CtlRun {
    int exit_status = -1;  // -1: it did not end by itself
    std::string out;       // standard output
    std::string err;       // standard error
};

// Where standard output or error goes: a file that the run collects, a pipe
// whose reader has gone, or a full disk (/dev/full).
enum class StreamTarget { COLLECTED, CLOSED_PIPE, FULL_DISK };

struct CtlStreams {
    StreamTarget out = StreamTarget::COLLECTED;
    StreamTarget err = StreamTarget::COLLECTED;
};

// Ends the program after a generous bound, so that a hang fails the test
// instead of stopping the suite.
// Standard input comes from stdin_path.
CtlRun run_halvexctl(const std::vector<std::string>& arguments, const std::string& stdin_path = "/dev/null",
                     CtlStreams streams = {});

}  // namespace halvex::ctl::test
