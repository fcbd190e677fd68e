// The device session against a small scripted controller on the in-process
// virtual bus: no pseudo-terminal and no simulator, so each case takes a
// claim and one exchange. What the session looks at, how often it logs each
// message, and which message ends its wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus_nodes.hpp"
#include "core/errors.hpp"
#include "e2e/log_capture.hpp"
#include "j1939/message.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "protocol/session/device_session.hpp"
#include "support/example_record.hpp"
#include "support/wait_until.hpp"

namespace halvex::protocol {
namespace {

using namespace std::chrono_literals;
using app::test::LogCaptureSink;
using app::test::LogLine;

constexpr std::uint8_t CONTROLLER = DeviceSession::FAN_CONTROLLER_ADDRESS;
constexpr std::uint32_t UNRELATED_PGN = 0xFEF1;
const std::vector<std::uint8_t> SETTINGS_REQUEST{0x01, 0xFF, 0x01};
constexpr j1939::Name FAKE_NAME{.industry_group = 5, .function = 2, .manufacturer_code = 9, .identity_number = 1};

// One message the controller sends when asked.
struct Reply {
    std::uint32_t pgn;
    std::vector<std::uint8_t> data;
};

MsgConfig some_config() { return halvex::testing::record_unlike_example(); }

std::vector<std::uint8_t> settings_payload(std::uint8_t status) {
    CanSettingsMsg message(some_config());
    message.serialize();
    message.data[CanSettingsMsg::STATUS_OFFSET] = status;
    return message.data;
}

// Answers a request for the settings with one script and a write with
// another, each message in its turn, from the controller's address.
class ScriptedController {
public:
    ScriptedController(const std::string& channel, std::vector<Reply> on_read, std::vector<Reply> on_write)
        : _on_read(std::move(on_read)),
          _on_write(std::move(on_write)),
          _node(channel, FAKE_NAME, CONTROLLER, [this](const j1939::Message& message) { on_message(message); }) {
        _node.application().provide(CanSettingsMsg::PGN);
    }
    [[nodiscard]] bool holds_address() const { return _node.holds_address(); }

private:
    void on_message(const j1939::Message& message) {
        // Only the request for the settings: the host also asks every node for its claim.
        if (message.pgn == j1939::PGN_REQUEST && message.data == SETTINGS_REQUEST) {
            send(_on_read);
        } else if (message.pgn == CanSettingsMsg::PGN) {
            send(_on_write);
        }
    }
    void send(const std::vector<Reply>& replies) {
        for (const Reply& reply : replies) {
            _node.application().send(reply.pgn, j1939::GLOBAL_ADDRESS, 6, reply.data);
        }
    }

    const std::vector<Reply> _on_read;
    const std::vector<Reply> _on_write;
    sim::BusNode _node;
};

// A real access point on the virtual bus whose fetches can fail.
class FetchFailingAccessPoint final : public TestPointCan {
public:
    using TestPointCan::TestPointCan;
    [[nodiscard]] std::vector<RxCanMessage> get_rx_messages_after(RxCursor& cursor) const override {
        if (fail_fetch) {
            throw OsError("Input/output error");
        }
        return TestPointCan::get_rx_messages_after(cursor);
    }
    bool fail_fetch = false;
};

class DeviceSessionOnVirtualBus : public ::testing::Test {
protected:
    ~DeviceSessionOnVirtualBus() override {
        if (access_point) {
            access_point->stop();
        }
    }

    void open_with(std::vector<Reply> on_read, std::vector<Reply> on_write = {}) {
        controller = std::make_unique<ScriptedController>(channel, std::move(on_read), std::move(on_write));
        ASSERT_TRUE(halvex::testing::wait_until([&] { return controller->holds_address(); }));
        access_point = std::make_shared<FetchFailingAccessPoint>("virtual", channel);
        session = std::make_unique<DeviceSession>(logger, [this] { ++links_lost; });
        session->open(access_point);
    }

    [[nodiscard]] std::vector<std::string> texts(spdlog::level::level_enum level) const {
        std::vector<std::string> found;
        for (const LogLine& line : sink->lines()) {
            if (line.level == level) {
                found.push_back(line.text);
            }
        }
        return found;
    }

    const std::string channel =
        std::string("device-session-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::shared_ptr<LogCaptureSink> sink = std::make_shared<LogCaptureSink>();
    std::shared_ptr<spdlog::logger> logger = [this] {
        auto made = std::make_shared<spdlog::logger>("device_session_fake_test", sink);
        made->set_level(spdlog::level::debug);
        return made;
    }();
    std::unique_ptr<ScriptedController> controller;
    std::shared_ptr<FetchFailingAccessPoint> access_point;
    std::unique_ptr<DeviceSession> session;
    int links_lost = 0;
};

// The answer travels by the transport protocol and takes several poll
// intervals, during which the unrelated message sits in the buffer: it is
// logged once all the same, and the answer last.
TEST_F(DeviceSessionOnVirtualBus, EachMessageIsLookedAtAndLoggedOnce) {
    open_with({{UNRELATED_PGN, {1, 2, 3}}, {CanSettingsMsg::PGN, settings_payload(0)}});
    const std::optional<MsgConfig> record = session->read_config_data();
    ASSERT_TRUE(record.has_value());
    // Other nodes' claims may come in too; the scripted messages are counted.
    std::vector<std::string> debug = texts(spdlog::level::debug);
    std::erase_if(debug, [](const std::string& line) { return line.find("pgn=0xee00") != std::string::npos; });
    ASSERT_EQ(debug.size(), 2U) << ::testing::PrintToString(debug);
    EXPECT_NE(debug[0].find("pgn=0xfef1, data=010203"), std::string::npos) << debug[0];
    EXPECT_TRUE(debug[1].starts_with("CAN RX: CanMessage(timestamp=")) << debug[1];
    EXPECT_NE(debug[1].find("pgn=0x1ff01, data=73a6"), std::string::npos) << debug[1];
}

// Without an answer the wait lasts its whole time and still logs the one
// message only once, however many pauses it took.
TEST_F(DeviceSessionOnVirtualBus, AWaitWithoutAnswerLogsWhatCameOnce) {
    open_with({{UNRELATED_PGN, {9}}});
    session->set_response_timeout(500ms);
    EXPECT_FALSE(session->read_config_data().has_value());
    const std::vector<std::string> debug = texts(spdlog::level::debug);
    EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                            [](const std::string& line) { return line.find("pgn=0xfef1") != std::string::npos; }),
              1);
    EXPECT_EQ(links_lost, 0);
}

// A message of the settings group too short to hold a status is no answer;
// the wait goes on to the one that is.
TEST_F(DeviceSessionOnVirtualBus, AWriteWaitsPastAStatuslessMessageForTheStatus) {
    open_with({}, {{CanSettingsMsg::PGN, {0x73, 0xA6}}, {CanSettingsMsg::PGN, {0x73, 0xA6, 0x00, 0xF0}}});
    EXPECT_EQ(session->write_config(some_config()), std::optional<std::uint8_t>(0xF0));
}

// The answer ends the wait as it arrives, not at the end of the time given.
TEST_F(DeviceSessionOnVirtualBus, TheAnswerEndsTheWaitAsItArrives) {
    open_with({}, {{CanSettingsMsg::PGN, {0x73, 0xA6, 0x00, 0x01}}});
    session->set_response_timeout(120s);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(session->write_config(some_config()), std::optional<std::uint8_t>(1));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

// The callback says that the link is gone; the session leaves it to it.
TEST_F(DeviceSessionOnVirtualBus, AFailedFetchEndsTheSessionThroughTheCallback) {
    open_with({});
    access_point->fail_fetch = true;
    EXPECT_FALSE(session->read_config_data().has_value());
    EXPECT_EQ(links_lost, 1);
    EXPECT_EQ(texts(spdlog::level::err), std::vector<std::string>{});
}

}  // namespace
}  // namespace halvex::protocol
