// The line that names who was heard on the bus when the controller gave no
// answer, as tests expect it: frame counts depend on how much the claim and
// the controller's earlier answers put on the bus, so they are hidden.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace halvex::testing {

// The simulated controller's NAME, as the line prints it.
inline const std::string SIM_CONTROLLER_NAME = "NAME manufacturer 1491 function 140 identity 126989";

inline const std::string CONTROLLER_HEARD_ONLY =
    "Heard on the bus: 128 (" + SIM_CONTROLLER_NAME + ", # frames); 128 was heard but did not answer";

inline std::vector<std::string> with_frame_counts_hidden(std::vector<std::string> lines) {
    static const std::regex count(R"(\b\d+ frames?\))");
    for (std::string& line : lines) {
        line = std::regex_replace(line, count, "# frames)");
    }
    return lines;
}

}  // namespace halvex::testing
