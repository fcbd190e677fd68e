// Programs started without a console (a desktop launcher, `>&-`).
#pragma once

namespace halvex {

// Puts /dev/null on each of the standard descriptors 0-2 that is closed.
// Otherwise the next file opened (the display connection, an adapter's port)
// takes the number, and what is meant for the console goes into it. Call it
// before anything else opens a file. Elsewhere than POSIX systems nothing.
void reopen_closed_standard_streams();

}  // namespace halvex
