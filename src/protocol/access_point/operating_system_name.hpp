// The name under which the CAN settings file holds this system's entry.
#pragma once

#include <string>

namespace halvex::protocol {

// "Windows" on Windows, elsewhere the kernel's name (uname), such as "Linux".
[[nodiscard]] std::string operating_system_name();

}  // namespace halvex::protocol
