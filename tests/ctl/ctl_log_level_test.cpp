// HALVEX_LOG_LEVEL sets what halvexctl writes to standard error; a value that
// names no level is refused out loud, not taken for INFO in silence.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ctl_runner.hpp"

namespace halvex::ctl::test {
namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

TEST(CtlLogLevel, AValueThatNamesNoLevelIsOneWarningAndInfo) {
    ::setenv("HALVEX_LOG_LEVEL", "junk", 1);
    const CtlRun run = run_halvexctl({"ports"});
    ::unsetenv("HALVEX_LOG_LEVEL");
    EXPECT_EQ(occurrences(run.err,
                          "[WARNING] HALVEX_LOG_LEVEL=\"junk\" names no log level (trace, debug, info, "
                          "warning, error); using info\n"),
              1U)
        << run.err;
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

}  // namespace
}  // namespace halvex::ctl::test
