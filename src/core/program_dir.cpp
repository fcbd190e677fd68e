/*
 * Asks the operating system for the executable's path and drops the file name, so
 * /opt/tool/bin/app gives /opt/tool/bin.
 */
#include "core/program_dir.hpp"

#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace halvex {

std::filesystem::path program_directory() {
#ifdef _WIN32
    // 32767 wide characters is the longest path Windows hands out.
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A length equal to the buffer size means the path was cut short, so it is refused like a
    // failed call.
    if (length == 0 || length >= buffer.size()) {
        return {};
    }
    buffer.resize(length);
    return std::filesystem::path(buffer).parent_path();
#else
    std::error_code error;
    // The error_code overload reports a missing or unreadable link without throwing.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
#endif
}

}  // namespace halvex
