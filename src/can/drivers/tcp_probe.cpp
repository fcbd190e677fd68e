/*
 * Resolves a host and tries its addresses in turn, under one deadline shared by them all, until
 * one accepts a TCP connection. Each try starts a non-blocking connect, waits for the socket to
 * become writable and then asks the socket how the connect ended. The two platform branches supply
 * the same small set of functions, so the code after them is written once.
 */
#include "can/drivers/tcp_probe.hpp"

#include <algorithm>
#include <memory>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace halvex::can {

namespace {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32

using Socket = SOCKET;
constexpr Socket NO_SOCKET = INVALID_SOCKET;

// Winsock must be started before any other socket call; the static does this once and keeps the
// result, even when several threads arrive together.
bool start_sockets() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

void close_socket(Socket socket) { closesocket(socket); }

bool make_non_blocking(Socket socket) {
    u_long on = 1;
    return ioctlsocket(socket, FIONBIO, &on) == 0;
}

bool connect_under_way() { return WSAGetLastError() == WSAEWOULDBLOCK; }

// select() rather than WSAPoll(): older Windows never reports a refused
// connection through WSAPoll.
bool wait_until_connected(Socket socket, int timeout_ms) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    // Winsock reports a failed connect through this set, not as writable; without it a refusal
    // would go unnoticed until the timeout.
    FD_SET(socket, &failed);
    // For example, 2500 ms becomes 2 s and 500000 microseconds.
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    return select(0, nullptr, &writable, &failed, &timeout) > 0 && FD_ISSET(socket, &writable) != 0;
}

#else

using Socket = int;
constexpr Socket NO_SOCKET = -1;

bool start_sockets() { return true; }

void close_socket(Socket socket) { ::close(socket); }

bool make_non_blocking(Socket socket) {
    const int flags = fcntl(socket, F_GETFL);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

// A connect interrupted by a signal carries on in the background, so it is waited for like one in
// progress.
bool connect_under_way() { return errno == EINPROGRESS || errno == EINTR; }

bool wait_until_connected(Socket socket, int timeout_ms) {
    pollfd waiting{socket, POLLOUT, 0};
    int ready = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        // Worked out again after each interruption, so signals do not restart the full wait;
        // clamped to 0 below because poll() takes a negative timeout as no limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        ready = ::poll(&waiting, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR && Clock::now() < deadline);
    return ready > 0 && (waiting.revents & POLLOUT) != 0;
}

#endif

// Whether this one address accepts within timeout_ms.
bool address_answers(const addrinfo& address, int timeout_ms) {
    const Socket socket = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (socket == NO_SOCKET) {
        return false;
    }
    bool answered = false;
    if (make_non_blocking(socket)) {
        if (::connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) {
            answered = true;
        } else if (connect_under_way() && wait_until_connected(socket, timeout_ms)) {
            int error = 0;
            socklen_t length = sizeof error;
            // A socket turns writable after a failed connect too, so only a pending error of 0
            // counts as an answer.
            answered =
                getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
        }
    }
    close_socket(socket);
    return answered;
}

struct AddressListFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

bool tcp_server_answers(const std::string& host, std::uint16_t port, std::chrono::milliseconds bound) {
    if (!start_sockets()) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    const std::unique_ptr<addrinfo, AddressListFree> addresses(found);
    const auto deadline = Clock::now() + bound;
    for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
        // With a bound of 500 ms, an address that refuses after 200 ms leaves 300 ms for the next.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        if (address_answers(*address, static_cast<int>(left.count()))) {
            return true;
        }
    }
    return false;
}

}  // namespace halvex::can
