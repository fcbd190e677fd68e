// The standard streams of programs started without a console (a desktop
// launcher, `>&-`), or whose console went away (a closed pipe, a full disk).
#pragma once

namespace halvex {

// Puts /dev/null on each of the standard descriptors 0-2 that is closed.
// Otherwise the next file opened (the display connection, an adapter's port)
// takes the number, and what is meant for the console goes into it. Call it
// before anything else opens a file. Elsewhere than POSIX systems nothing.
void reopen_closed_standard_streams();

// A write into a pipe whose reader is gone fails with EPIPE instead of ending
// the process (SIGPIPE ignored), so that the program can close its adapter
// and say how it ended. Elsewhere than POSIX systems nothing.
void ignore_closed_pipes();

// Notes a failed write to standard output or error (errno's value, or -1 when
// none is known); the first one is kept. Safe on any thread.
void note_standard_stream_failure(int error) noexcept;
// The first noted failure, 0 while none.
[[nodiscard]] int standard_stream_failure() noexcept;

}  // namespace halvex
