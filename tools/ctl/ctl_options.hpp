// The command line of halvexctl: one command, its file, and the options that
// choose the adapter, the time-out and how much is said.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "can/bus/bus_registry.hpp"

namespace halvex::ctl {

inline constexpr double DEFAULT_TIMEOUT_S = 2.0;
inline constexpr const char* DEFAULT_INTERFACE = can::SLCAN_KIND;

// The exit statuses, as --help and the documentation list them.
enum ExitStatus : int {
    EXIT_DONE = 0,
    EXIT_USAGE = 2,        // usage or file error; nothing was sent, unless output failed after a read
    EXIT_NOT_OPENED = 3,   // adapter cannot be opened or the address not claimed
    EXIT_NO_ANSWER = 4,    // no (usable) answer within the time-out
    EXIT_BUSY = 5,         // controller busy (240)
    EXIT_REFUSED = 6,      // controller refused (234 or another status)
    EXIT_DIFFERENT = 7,    // read back or compared differently
    EXIT_LINK_LOST = 8,    // the link was lost
    EXIT_UNVERIFIED = 9,   // written (status 0), but the read-back could not be made
    EXIT_TRACE_LOST = 10,  // the command was done, but --trace's file could not be written
};

// The exit status's line of --help (ctl_help.cpp) without its number, such
// as "no answer within the time-out" for 4.
[[nodiscard]] std::string exit_status_meaning(int status);

enum class Command { PORTS, READ, WRITE, VERIFY, SCAN, HELP, VERSION };

struct CtlOptions {
    Command command = Command::HELP;
    std::optional<Command> help_topic;     // help COMMAND, COMMAND --help: that command's own usage
    std::optional<std::string> file;       // write, verify: the file to send or compare; read: -o
    std::optional<std::string> port;       // --port DEVICE
    std::optional<std::string> interface;  // --interface KIND
    std::optional<std::string> channel;    // --channel NAME
    double timeout_s = DEFAULT_TIMEOUT_S;
    bool quiet = false;
    bool json = false;                 // --json: the result as one JSON object
    std::optional<std::string> trace;  // --trace FILE: every frame of the bus, candump log format
    double scan_s = 1.5;               // scan --seconds S
    bool keep = true;                  // --no-keep: no copy of the configurations read
    std::uint8_t address = 128;        // --address N: the controller's J1939 address
};

// The file name that stands for standard input (write, verify) or standard
// output (read -o).
inline constexpr const char* STANDARD_STREAM_FILE = "-";

[[nodiscard]] inline bool is_standard_stream(const std::optional<std::string>& file) {
    return file == STANDARD_STREAM_FILE;
}

// Thrown for a command line that cannot be carried out; the text says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options by the option table, the command and its file by the command
// table (ctl_command_table.hpp); UsageError for a line that cannot be
// carried out.
[[nodiscard]] CtlOptions parse_ctl_options(const std::vector<std::string>& arguments);

}  // namespace halvex::ctl
