// A window program (Windows' GUI subsystem) gets no console, not even when
// it is started from one, so --help and --version would print nowhere. For
// those the program borrows the console of the process that started it.
#pragma once

namespace halvex::app {

// On Windows, when standard output goes nowhere (no file, no pipe) and the
// parent has a console: attaches to it and points standard output and error
// there. Nothing otherwise, and nothing elsewhere than Windows.
void attach_parent_console();

}  // namespace halvex::app
