// Channels on Qt's virtual CAN bus that no other test hears. Every process
// that opens a virtualcan device on a free loopback port hosts that port's
// server, and Qt hosts one server per process only, so each test process
// keeps to one port of its own, chosen once.
#pragma once

#include <cstdint>
#include <string>

namespace halvex::testing {

// A loopback TCP port that was free a moment ago.
[[nodiscard]] std::uint16_t free_tcp_port();

// "tcp://127.0.0.1:PORT/can0" on this process's own port.
[[nodiscard]] const std::string& process_virtualcan_channel();

// A channel on a port of its own, for a server that another process (or a
// test's own stand-in) hosts.
[[nodiscard]] std::string virtualcan_channel_on(std::uint16_t port);

}  // namespace halvex::testing
