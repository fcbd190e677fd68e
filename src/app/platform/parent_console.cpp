#include "app/platform/parent_console.hpp"

#ifdef _WIN32
#include <cstdio>
#include <iostream>

#include <windows.h>
#endif

namespace halvex::app {

void attach_parent_console() {
#ifdef _WIN32
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const DWORD type = out != nullptr && out != INVALID_HANDLE_VALUE ? GetFileType(out) : FILE_TYPE_UNKNOWN;
    DWORD mode = 0;
    // Redirected to a file or a pipe (halvex --version > file), or a console
    // it may write to already: the answer goes there.
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || (type == FILE_TYPE_CHAR && GetConsoleMode(out, &mode))) {
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) {
        return;  // started from Explorer or a shortcut: no console to print on
    }
    // A console handle handed down without its console works now; another
    // device (NUL) was asked for and is kept.
    if (type == FILE_TYPE_CHAR && GetConsoleMode(out, &mode) == 0) {
        (void)FreeConsole();
        return;
    }
    if (std::freopen("CONOUT$", "w", stdout) != nullptr) {
        // Whole, not a write per character.
        (void)std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
        std::cout.clear();
    }
    if (std::freopen("CONOUT$", "w", stderr) != nullptr) {
        std::cerr.clear();
    }
#endif
}

}  // namespace halvex::app
