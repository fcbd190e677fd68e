#include "app/platform/platform_setup.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace halvex::app {

#ifdef _WIN32
namespace {

constexpr int PROCESS_PER_MONITOR_DPI_AWARE = 2;

// Looked up at run time: shcore.dll and its function exist only from
// Windows 8.1 on. Result codes are of no use here and are ignored.
bool set_per_monitor_awareness() {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (shcore == nullptr) {
        return false;
    }
    using SetAwareness = HRESULT(WINAPI*)(int);
    auto* set_awareness =
        reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
    if (set_awareness == nullptr) {
        FreeLibrary(shcore);
        return false;
    }
    static_cast<void>(set_awareness(PROCESS_PER_MONITOR_DPI_AWARE));
    return true;
}

void set_system_awareness() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) {
        return;
    }
    using SetAware = BOOL(WINAPI*)();
    auto* set_aware = reinterpret_cast<SetAware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
    if (set_aware != nullptr) {
        static_cast<void>(set_aware());
    }
}

}  // namespace
#endif

void declare_dpi_awareness() {
#ifdef _WIN32
    if (!set_per_monitor_awareness()) {
        set_system_awareness();
    }
#endif
}

}  // namespace halvex::app
