/*
 * Finds a free loopback port by binding a socket to it and letting it go, and builds virtual CAN
 * channel names from such ports.
 */
#include "support/virtualcan_channel.hpp"

#include <stdexcept>

#include "support/loopback_socket.hpp"

namespace halvex::testing {

std::uint16_t free_tcp_port() {
    const SocketHandle socket_fd = open_tcp_socket();
    if (socket_fd == NO_SOCKET) {
        throw std::runtime_error("no socket for a free port");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname then reads the choice back into address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    const bool bound = ::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // Closed before the result is checked, so the throwing path releases the socket too.
    close_socket(socket_fd);
    if (!bound) {
        throw std::runtime_error("no free loopback port");
    }
    return ntohs(address.sin_port);
}

std::string virtualcan_channel_on(std::uint16_t port) { return "tcp://127.0.0.1:" + std::to_string(port) + "/can0"; }

const std::string& process_virtualcan_channel() {
    // Initialised on the first call only, so later calls return the same port.
    static const std::string channel = virtualcan_channel_on(free_tcp_port());
    return channel;
}

}  // namespace halvex::testing
