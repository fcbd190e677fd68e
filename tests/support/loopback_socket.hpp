// The few BSD socket calls the tests make on the loopback interface, on
// POSIX and on Windows (Winsock, started on first use).
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace halvex::testing {

#ifdef _WIN32
using SocketHandle = SOCKET;
inline constexpr SocketHandle NO_SOCKET = INVALID_SOCKET;
inline constexpr int SHUTDOWN_BOTH = SD_BOTH;
#else
using SocketHandle = int;
inline constexpr SocketHandle NO_SOCKET = -1;
inline constexpr int SHUTDOWN_BOTH = SHUT_RDWR;
#endif

// A TCP socket; NO_SOCKET if there is none.
inline SocketHandle open_tcp_socket() {
#ifdef _WIN32
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        return NO_SOCKET;
    }
#endif
    return ::socket(AF_INET, SOCK_STREAM, 0);
}

inline void close_socket(SocketHandle socket) {
#ifdef _WIN32
    ::closesocket(socket);
#else
    ::close(socket);
#endif
}

// Binds socket to port on the loopback interface and listens on it.
inline bool listen_on_loopback(SocketHandle socket, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(socket, 4) == 0;
}

// Whether a client waits to be accepted within timeout_ms.
inline bool wait_for_client(SocketHandle listener, int timeout_ms) {
#ifdef _WIN32
    WSAPOLLFD waiting{listener, POLLIN, 0};
    return ::WSAPoll(&waiting, 1, timeout_ms) > 0;
#else
    pollfd waiting{listener, POLLIN, 0};
    return ::poll(&waiting, 1, timeout_ms) > 0;
#endif
}

}  // namespace halvex::testing
