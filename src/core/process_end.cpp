/*
 * Flushes C output first, since neither TerminateProcess nor _Exit can be relied on to do it.
 */
#include "core/process_end.hpp"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace halvex {

void end_process_at_once(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
    std::_Exit(status);
}

}  // namespace halvex
