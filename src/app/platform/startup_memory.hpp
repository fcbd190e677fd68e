// Memory that building and first drawing the window used and freed: the
// worker threads that list the ports and shrink the logo leave their freed
// memory in the allocator, resident until handed back; each arena a thread
// takes for itself keeps more of it.
#pragma once

#include <functional>

class QWidget;

namespace halvex::app {

// Has every thread allocate from the one arena of the main thread (glibc),
// before any thread is started; elsewhere does nothing. The program's few
// threads allocate little once it runs, and each arena of its own would keep
// pages of the start-up work resident.
void share_one_allocator_arena();

// Has Qt's regular expressions interpreted instead of compiled to machine
// code (PCRE2's JIT), unless QT_ENABLE_REGEXP_JIT is set already. The few
// patterns matched at start (the CAN plugins' channel names) otherwise keep
// about 0.2 MiB of compiled code and its allocator resident for the life of
// the window; the program matches nothing where their speed would show.
// Before the first pattern is compiled: Qt reads the setting once.
void interpret_regular_expressions();

// Hands freed memory of every arena back to the system, where the C library
// can (glibc); elsewhere does nothing.
void release_freed_memory();

// Does so once, right after the window's first paint.
void release_freed_memory_after_first_paint(QWidget& window);

// Runs work once from the window's event loop, right after the window's
// first paint has finished: for start-up work that the first frame does not
// need. Never after the window is gone.
void run_after_first_paint(QWidget& window, std::function<void()> work);

}  // namespace halvex::app
