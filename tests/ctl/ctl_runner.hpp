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

// Ends the program after a generous bound, so that a hang fails the test
// instead of stopping the suite.
// Standard input comes from stdin_path.
CtlRun run_halvexctl(const std::vector<std::string>& arguments, const std::string& stdin_path = "/dev/null");

}  // namespace halvex::ctl::test
