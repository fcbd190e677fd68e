/*
 * Lets a stop signal end a command through ordinary unwinding. Code that waits or reads calls
 * throw_if_stop_requested, and run_interruptible_command catches the resulting Interrupted, logs
 * one line and returns the signal's status. The state kept here is the progress note: the code
 * doing the work stores it, and the handler reads it to choose the wording.
 */
#include "ctl_interruption.hpp"

#include <atomic>
#include <string>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/stop_signals.hpp"

namespace halvex::ctl {

namespace {

// One command per process: the note belongs to it.
std::atomic<WriteProgress> write_progress{WriteProgress::NOTHING_SENT};

std::string what_was_written(const CtlOptions& options, WriteProgress progress) {
    // Tested before the command, so that verify, which also loads a file, gets this wording too.
    if (progress == WriteProgress::READING_FILE) {
        return "no settings were read, nothing was sent";
    }
    if (options.command != Command::WRITE) {
        if (options.command == Command::READ && options.file) {
            return fmt::format("{} was not written", *options.file);
        }
        return "nothing was written";
    }
    // Without a default, a compiler can warn when a new stage has no text. READING_FILE has
    // already returned above and is listed for completeness.
    switch (progress) {
        case WriteProgress::SENT_UNANSWERED:
            return "the configuration was sent to the controller, but whether it took is not known "
                   "(verify the file to find out)";
        case WriteProgress::ACCEPTED_UNVERIFIED:
            return "the controller accepted the configuration, but it was not verified";
        case WriteProgress::READING_FILE:
        case WriteProgress::NOTHING_SENT:
            break;
    }
    return "nothing was written to the controller";
}

}  // namespace

void throw_if_stop_requested() {
    if (const int signal_number = stop_signal(); signal_number != 0) {
        throw Interrupted(signal_number);
    }
}

void note_write_progress(WriteProgress progress) { write_progress.store(progress); }

WriteProgress noted_write_progress() noexcept { return write_progress.load(); }

int interrupted_exit_status(int signal_number) noexcept { return 128 + signal_number; }

std::string interruption_text(int signal_number, const CtlOptions& options, WriteProgress progress) {
    return fmt::format("Interrupted by {}: {}", stop_signal_name(signal_number), what_was_written(options, progress));
}

int run_interruptible_command(const CtlOptions& options, const CtlEnvironment& environment) {
    (void)install_stop_handlers();
    try {
        return run_ctl_command(options, environment);
    } catch (const Interrupted& stop) {
        // The command's local objects have been destroyed by now, so their own log lines come
        // before this one. Exceptions of other types pass through to the caller.
        HALVEX_LOG_ERROR(environment.logger, "{}",
                         interruption_text(stop.signal_number(), options, write_progress.load()));
        return interrupted_exit_status(stop.signal_number());
    }
}

}  // namespace halvex::ctl
