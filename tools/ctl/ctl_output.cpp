/*
 * Flushes standard output after a command and lets a failed write there or on standard error
 * change the exit status.
 */
#include "ctl_output.hpp"

#include <cerrno>
#include <iostream>
#include <system_error>

#include "core/log.hpp"
#include "core/standard_streams.hpp"
#include "ctl_options.hpp"

namespace halvex::ctl {

int status_after_output(int status, WriteProgress progress, const std::shared_ptr<spdlog::logger>& logger) {
    // A read whose file did not reach standard output has said so itself.
    const bool reported = !std::cout && status == EXIT_USAGE;
    // Cleared so that a value left by an earlier call is not reported as the flush's error. When
    // the flush sets none, the failure noted by standard_stream_failure() supplies the reason.
    errno = 0;
    std::cout.flush();
    if (std::cout && std::cerr && standard_stream_failure() == 0) {
        return status;
    }
    if (!reported) {
        const int error = errno != 0 ? errno : standard_stream_failure();
        HALVEX_LOG_ERROR(logger, "Standard output or error cannot be written{}",
                         error > 0 ? ": " + std::generic_category().message(error) : std::string());
    }
    if (status >= interrupted_exit_status(0)) {
        return status;  // interrupted: 128 + the signal
    }
    return progress == WriteProgress::NOTHING_SENT ? EXIT_USAGE : status;
}

}  // namespace halvex::ctl
