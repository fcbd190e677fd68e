// The plain-socket probe behind the port list's question "does Qt's virtual
// CAN server answer?": a listening loopback port answers under every name of
// the host, a closed one and an unknown host never do.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "can/drivers/qt_canbus_channels.hpp"
#include "can/drivers/tcp_probe.hpp"
#include "support/loopback_socket.hpp"
#include "support/virtualcan_channel.hpp"

namespace {

using halvex::can::tcp_server_answers;
using halvex::can::virtualcan_server_answers;
using namespace std::chrono_literals;

// Generous: a loopback connection is accepted by the kernel at once, and a
// closed port refuses at once; neither waits for the bound.
constexpr auto BOUND = 5s;

// A loopback port that listens (and never accepts: the kernel completes the
// connection on its own) or, closed, one that nothing listens on.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening) : _port(halvex::testing::free_tcp_port()) {
        if (!listening) {
            return;
        }
        _listener = halvex::testing::open_tcp_socket();
        _listening = halvex::testing::listen_on_loopback(_listener, _port);
    }
    ~LoopbackPort() {
        if (_listener != halvex::testing::NO_SOCKET) {
            halvex::testing::close_socket(_listener);
        }
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    [[nodiscard]] std::uint16_t port() const { return _port; }
    [[nodiscard]] bool listening() const { return _listening; }

private:
    std::uint16_t _port;
    halvex::testing::SocketHandle _listener = halvex::testing::NO_SOCKET;
    bool _listening = false;
};

struct ProbeCase {
    const char* name;
    const char* host;
    bool listening;
    bool answers;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class TcpProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(TcpProbe, AnswersExactlyWhenTheLoopbackPortListens) {
    const ProbeCase& c = GetParam();
    const LoopbackPort port(c.listening);
    ASSERT_EQ(port.listening(), c.listening);
    EXPECT_EQ(tcp_server_answers(c.host, port.port(), BOUND), c.answers);
}

INSTANTIATE_TEST_SUITE_P(Hosts, TcpProbe,
                         ::testing::Values(ProbeCase{"NumericListening", "127.0.0.1", true, true},
                                           // localhost may name ::1 first, which refuses; 127.0.0.1 then answers.
                                           ProbeCase{"NamedListening", "localhost", true, true},
                                           ProbeCase{"NumericClosed", "127.0.0.1", false, false},
                                           ProbeCase{"NamedClosed", "localhost", false, false},
                                           ProbeCase{"UnknownHost", "no-such-host.invalid", true, false}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST(VirtualCanServerProbe, TheChannelsHostAndPortAreAsked) {
    const LoopbackPort served(true);
    ASSERT_TRUE(served.listening());
    EXPECT_TRUE(virtualcan_server_answers(halvex::testing::virtualcan_channel_on(served.port()), BOUND));

    const LoopbackPort closed(false);
    EXPECT_FALSE(virtualcan_server_answers(halvex::testing::virtualcan_channel_on(closed.port()), BOUND));
}

}  // namespace
