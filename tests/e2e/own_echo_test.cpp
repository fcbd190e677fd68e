// An adapter that echoes the host's own frames back (some firmwares report
// every frame on the bus, their own included) must never make the host's
// write look like the controller's answer.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "can/pty_pair.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::app::test {
namespace {

using namespace std::chrono_literals;

// Plays an adapter on the master side: acknowledges every command and sends
// every transmitted frame straight back as received.
class EchoingAdapter {
public:
    explicit EchoingAdapter(can::testing::PtyPair& pty) : _pty(pty), _thread([this] { run(); }) {}
    ~EchoingAdapter() {
        _stopping = true;
        _thread.join();
    }
    EchoingAdapter(const EchoingAdapter&) = delete;
    EchoingAdapter& operator=(const EchoingAdapter&) = delete;

    [[nodiscard]] int echoed_transport_frames() const { return _transport_frames.load(); }

private:
    void run() {
        std::string pending;
        while (!_stopping) {
            pending += _pty.read_until([](const std::string& read) { return !read.empty(); }, 50ms);
            for (auto end = pending.find('\r'); end != std::string::npos; end = pending.find('\r')) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                answer(command);
            }
        }
    }

    void answer(const std::string& command) {
        if (!command.empty() && command[0] == 'T') {
            _pty.write(command + "\r");
            // TP.CM (0xEC) and TP.DT (0xEB) in the PDU format of the 29-bit ID.
            const std::string pdu_format = command.substr(3, 2);
            if (pdu_format == "EC" || pdu_format == "EB") {
                ++_transport_frames;
            }
        }
        _pty.write("\r");
    }

    can::testing::PtyPair& _pty;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _transport_frames{0};
    std::thread _thread;
};

template <typename Condition>
bool eventually(Condition done) {
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool holds_pgn(const std::vector<protocol::RxCanMessage>& messages, std::uint32_t pgn) {
    return std::any_of(messages.begin(), messages.end(), [pgn](const auto& m) { return m.pgn == pgn; });
}

TEST(OwnEcho, TheHostsOwnWriteAndRequestNeverReachItsBuffer) {
    can::testing::PtyPair pty;
    EchoingAdapter adapter(pty);
    protocol::TestPointCan access_point("slcan", pty.slave_path());

    access_point.clear_rx_messages();
    access_point.send_pgn_request(protocol::CanSettingsMsg::PGN, 128);
    // Every setting at its first member but the motor type.
    protocol::CanSettingsMsg write(protocol::MsgConfig{.config_status = protocol::MsgConfigStatus::STATUS_OK,
                                                       .control_motor_type = protocol::ControlMotorType::BLDC});
    write.serialize();
    access_point.send_message(protocol::CanSettingsMsg::PGN, write.data);
    // The announcement and the five data packets have come back.
    ASSERT_TRUE(eventually([&] { return adapter.echoed_transport_frames() >= 6; }));

    // A frame of another node after the echoes: once it is in the buffer, the
    // echoes before it have been handled too.
    pty.write(
        "T18FEF1228"
        "0102030405060708"
        "\r");
    ASSERT_TRUE(eventually([&] { return holds_pgn(access_point.get_rx_messages(), 0xFEF1); }));
    const auto messages = access_point.get_rx_messages();
    EXPECT_FALSE(holds_pgn(messages, protocol::CanSettingsMsg::PGN));
    EXPECT_FALSE(holds_pgn(messages, 59904));
    access_point.stop();
}

}  // namespace
}  // namespace halvex::app::test
