// Whether an adapter channel that a Qt SerialBus plugin lists is there. The
// plugins list some channels whatever the machine has: the virtual CAN bus
// its two channels without a server, and some vendor plugins a fixed
// channel without their driver library.
#pragma once

#include <string>

namespace halvex::ctl {

inline constexpr const char* VIRTUALCAN_KIND = "virtualcan";

// Tries a connection to the virtual CAN server's default port on the
// loopback address and closes it at once; false when none is made within a
// short bound.
[[nodiscard]] bool virtualcan_server_answers();

// Whether the plugin of kind can create a device for channel: a plugin whose
// vendor library is missing cannot. Nothing is opened.
[[nodiscard]] bool plugin_creates_device(const std::string& kind, const std::string& channel);

}  // namespace halvex::ctl
