// Whether a TCP server accepts a connection, asked with plain sockets. The
// port list asks it of Qt's virtual CAN server at every start; done with Qt
// Network's sockets, that one connection kept some 750 KiB of the library
// resident for the life of the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace halvex::can {

// Whether host (a name or a numeric address) accepts a connection on port
// within bound, trying each of its addresses while time is left. The
// connection is closed at once; nothing is sent.
[[nodiscard]] bool tcp_server_answers(const std::string& host, std::uint16_t port, std::chrono::milliseconds bound);

}  // namespace halvex::can
