// A stop request (SIGINT, SIGTERM; on Windows Ctrl+C or the console's close)
// ends a command the way a failed one ends: the exchange in progress is given
// up at its next pause, the link is closed (a BAM under way is sent to its
// end, an RTS/CTS session aborted, the adapter's channel closed, its port let
// go), and one line says what had or had not been written. A request that
// comes after the last exchange lets the command finish with its own status.
#pragma once

#include <exception>
#include <string>

#include "ctl_commands.hpp"
#include "ctl_options.hpp"

namespace halvex::ctl {

// How far a write had come: what the interruption's line reports.
// READING_FILE: the configuration file (or standard input) is being read.
enum class WriteProgress { READING_FILE, NOTHING_SENT, SENT_UNANSWERED, ACCEPTED_UNVERIFIED };

// Raised at the first look after a stop request; unwinding closes the link.
class Interrupted : public std::exception {
public:
    explicit Interrupted(int signal_number) : _signal_number(signal_number) {}
    [[nodiscard]] int signal_number() const noexcept { return _signal_number; }
    [[nodiscard]] const char* what() const noexcept override { return "interrupted"; }

private:
    int _signal_number;
};

// Throws Interrupted once a stop has been requested.
void throw_if_stop_requested();

// Notes how far the write has come.
void note_write_progress(WriteProgress progress);
// How far it came, as last noted.
[[nodiscard]] WriteProgress noted_write_progress() noexcept;

// 128 + the signal: 130 for SIGINT, 143 for SIGTERM, as a shell reports a
// program that the signal ended.
[[nodiscard]] int interrupted_exit_status(int signal_number) noexcept;

// The one line for an interruption of the given command.
[[nodiscard]] std::string interruption_text(int signal_number, const CtlOptions& options, WriteProgress progress);

// Installs the stop handlers and runs the command; an interruption is logged
// as an error in one line and ends with interrupted_exit_status.
[[nodiscard]] int run_interruptible_command(const CtlOptions& options, const CtlEnvironment& environment);

}  // namespace halvex::ctl
