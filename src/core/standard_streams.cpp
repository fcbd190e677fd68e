/*
 * Keeps descriptors 0-2 occupied, turns SIGPIPE into a write error, and holds the first output
 * failure in one atomic that any thread may set.
 */
#include "core/standard_streams.hpp"

#include <atomic>

#ifndef _WIN32
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace halvex {

namespace {

std::atomic<int> first_stream_failure{0};

}  // namespace

void reopen_closed_standard_streams() {
#ifndef _WIN32
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // Only EBADF means closed; any other outcome leaves the descriptor alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number, which is fd itself while the lower ones are open.
        const int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
#endif
}

void ignore_closed_pipes() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void note_standard_stream_failure(int error) noexcept {
    // The exchange succeeds only while the value is still 0, so later failures change nothing; an
    // unknown error is stored as -1 because 0 means none.
    int none = 0;
    (void)first_stream_failure.compare_exchange_strong(none, error == 0 ? -1 : error);
}

int standard_stream_failure() noexcept { return first_stream_failure.load(); }

}  // namespace halvex
