/*
 * Chooses the name at compile time on Windows and asks uname elsewhere, giving an empty string if
 * that call fails.
 */
#include "protocol/access_point/operating_system_name.hpp"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

namespace halvex::protocol {

std::string operating_system_name() {
#ifdef _WIN32
    return "Windows";
#else
    utsname system{};
    if (uname(&system) != 0) {
        return {};
    }
    return system.sysname;
#endif
}

}  // namespace halvex::protocol
