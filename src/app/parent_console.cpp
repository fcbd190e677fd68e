#include "app/parent_console.hpp"

#ifdef _WIN32
#include <cstdio>
#include <iostream>

#include <windows.h>
#endif

namespace halvex::app {

void attach_parent_console() {
#ifdef _WIN32
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // Redirected (halvex --version > file): the answer goes there.
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) {
        return;  // started from Explorer or a shortcut: no console to print on
    }
    if (std::freopen("CONOUT$", "w", stdout) != nullptr) {
        std::cout.clear();
    }
    if (std::freopen("CONOUT$", "w", stderr) != nullptr) {
        std::cerr.clear();
    }
#endif
}

}  // namespace halvex::app
