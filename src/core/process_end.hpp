// Ending the process without its exit code, for a program that leaves threads
// running that its end must neither wait for nor race with.
#pragma once

namespace halvex {

// Ends the process with the given status at once, after flushing standard
// output and error, without running any exit code. On Windows that also
// skips the DLLs' detach code: ExitProcess runs it after killing every other
// thread, and the C++ runtime's detach then waits for a lock that a killed
// thread held, so that the process never ends.
[[noreturn]] void end_process_at_once(int status);

}  // namespace halvex
