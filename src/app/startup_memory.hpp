// Memory that building and first drawing the window used and freed: the
// worker threads that list the ports and shrink the logo leave their freed
// memory in their own allocator arenas, resident until handed back.
#pragma once

class QWidget;

namespace halvex::app {

// Hands freed memory of every arena back to the system, where the C library
// can (glibc); elsewhere does nothing.
void release_freed_memory();

// Does so once, right after the window's first paint.
void release_freed_memory_after_first_paint(QWidget& window);

}  // namespace halvex::app
