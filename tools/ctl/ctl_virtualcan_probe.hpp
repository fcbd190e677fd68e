// Whether Qt's virtual CAN bus has a server on this machine. Its plugin lists
// channels whether or not one runs, and a channel without a server carries
// nothing.
#pragma once

namespace halvex::ctl {

inline constexpr const char* VIRTUALCAN_KIND = "virtualcan";

// Tries a connection to the server's default port on the loopback address
// and closes it at once; false when none is made within a short bound.
[[nodiscard]] bool virtualcan_server_answers();

}  // namespace halvex::ctl
