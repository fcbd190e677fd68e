// The few things that differ between operating systems.
#pragma once

namespace halvex::app {

// Puts /dev/null on each of the standard descriptors 0-2 that is closed, as
// when a desktop launcher or `>&-` started the program without a console.
// Otherwise the next file opened (the display connection, say) takes the
// number and log lines meant for the console go into it. Call it before
// anything else opens a file. Elsewhere than POSIX systems nothing.
void reopen_closed_standard_streams();

// On Windows, declares the process per-monitor DPI aware, falling back to
// system DPI awareness when the newer call is missing. Elsewhere nothing.
void declare_dpi_awareness();

}  // namespace halvex::app
