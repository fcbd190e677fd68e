// The device session against the simulated adapter and fan controller, with
// no window: the exchanges, their log lines, the link-lost callback and the
// pause between polls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bus_nodes.hpp"
#include "core/errors.hpp"
#include "e2e/log_capture.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/session/device_session.hpp"
#include "simulator.hpp"
#include "support/example_record.hpp"
#include "support/heard_nodes_line.hpp"
#include "support/wait_until.hpp"

namespace halvex::protocol {
namespace {

using namespace std::chrono_literals;
using app::test::LogCaptureSink;
using app::test::LogLine;
using halvex::testing::CONTROLLER_HEARD_ONLY;
using halvex::testing::with_frame_counts_hidden;
using sim::Fault;

// A real access point whose send or fetch can be made to fail, as when the
// adapter goes away in the middle of an exchange, or whose fetches miss the
// controller's answers.
class FailingAccessPoint final : public TestPointCan {
public:
    using TestPointCan::TestPointCan;

    [[nodiscard]] std::vector<RxCanMessage> get_rx_messages_after(RxCursor& cursor) const override {
        if (fail_fetch) {
            throw OsError("Input/output error");
        }
        std::vector<RxCanMessage> messages = TestPointCan::get_rx_messages_after(cursor);
        if (hide_answers) {
            // Only messages of the settings group are dropped. Other traffic still gets through,
            // so the bus looks alive and only the answer is missing.
            std::erase_if(messages, [](const RxCanMessage& m) { return m.pgn == CanSettingsMsg::PGN; });
        }
        return messages;
    }
    void send_pgn_request(std::uint64_t pgn, std::uint8_t dest) override {
        if (fail_send) {
            throw OsError("Input/output error");
        }
        TestPointCan::send_pgn_request(pgn, dest);
        if (after_sending) {
            after_sending();
        }
    }
    void send_message(std::uint32_t pgn, std::span<const std::uint8_t> data, std::uint8_t priority) override {
        TestPointCan::send_message(pgn, data, priority);
        if (after_sending) {
            after_sending();
        }
    }

    std::atomic<bool> fail_fetch{false};
    std::atomic<bool> fail_send{false};
    // As a controller that stays silent.
    std::atomic<bool> hide_answers{false};
    // Runs after each request or message has been handed to the node.
    std::function<void()> after_sending;
};

MsgConfig wanted_config() {
    MsgConfig record = halvex::testing::record_unlike_example();
    record.control_analog_in_characteristic =
        ControlAnalogInCharacteristic({{0, 10}, {1000, 20}, {2000, 40}, {3500, 80}, {5000, 100}});
    return record;
}

class DeviceSessionTest : public ::testing::Test {
protected:
    // Also stops the rig when a failed ASSERT leaves a test early. The pointer stays set after
    // close_rig, so a test that closed its rig itself has both stop calls made a second time, and
    // they must bear that.
    ~DeviceSessionTest() override {
        if (simulator) {
            close_rig();
        }
    }

    // The simulated rig with the fault, an access point on it, and a session
    // that holds the access point; the log starts empty.
    void open_with(Fault fault) {
        sink = std::make_shared<LogCaptureSink>();
        // The logger is kept and only its sink is swapped, before anything of the new rig exists.
        // Lines logged while opening thus count for this case, and none from the case before.
        logger->sinks() = {sink};
        sim::Options options;
        options.fault = fault;
        // The assignment destroys the previous simulator while the previous access point and
        // session still exist, which is why close_rig has to come before a second open_with.
        simulator = std::make_unique<sim::Simulator>(options);
        // The simulator must be started first, because start() supplies the slave end that the
        // access point opens as its channel.
        access_point = std::make_shared<FailingAccessPoint>("slcan", simulator->start().slave);
        session = std::make_unique<DeviceSession>(
            logger, [this] { on_link_lost(); },
            [this](auto interval, const ArrivalWait& arrival) {
                // Noted before the wait, so a pause that an arriving message cuts short still
                // counts. The real arrival_pause then does the waiting.
                pauses.push_back(interval);
                arrival_pause(interval, arrival);
            });
        session->open(access_point);
    }

    void close_rig() {
        // The access point is missing if open_with threw after making the simulator. When present,
        // it is stopped first, while the other end of its channel is still running.
        if (access_point) {
            access_point->stop();
        }
        simulator->stop();
    }

    // What the window's disconnect procedure does with the session.
    void on_link_lost() {
        ++links_lost;
        // The released pointer is used unchecked, so this relies on the session still holding its
        // access point when it calls back. The reason given here is what end() returns later.
        session->release(SessionEnd::LINK_LOST)->stop();
    }

    // spdlog levels rise with severity, so the default keeps info, warnings and errors, and hides
    // the debug lines for received messages. Passing debug brings those back.
    [[nodiscard]] std::vector<std::string> texts(spdlog::level::level_enum at_least = spdlog::level::info) const {
        std::vector<std::string> found;
        for (const LogLine& line : sink->lines()) {
            if (line.level >= at_least) {
                found.push_back(line.text);
            }
        }
        return found;
    }

    std::shared_ptr<LogCaptureSink> sink = std::make_shared<LogCaptureSink>();
    // Members are initialised in the order they are declared, so sink has to stand above this one.
    std::shared_ptr<spdlog::logger> logger = [this] {
        auto made = std::make_shared<spdlog::logger>("device_session_test", sink);
        // A new spdlog logger starts at info, which would drop the debug lines before they reached
        // the sink.
        made->set_level(spdlog::level::debug);
        return made;
    }();
    // Members are destroyed in reverse order: session first, then the fixture's hold on the access
    // point, then the simulator.
    std::unique_ptr<sim::Simulator> simulator;
    std::shared_ptr<FailingAccessPoint> access_point;
    std::unique_ptr<DeviceSession> session;
    std::vector<std::chrono::milliseconds> pauses;
    // open_with doesn't reset this or pauses. In a test that loops over faults, a check for zero
    // covers the earlier cases too.
    int links_lost = 0;
};

TEST_F(DeviceSessionTest, ReadsTheControllersConfigurationAndLogsWhatItLooksAt) {
    open_with(Fault::NONE);
    const std::optional<MsgConfig> record = session->read_config_data();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->control_fuse_setting, ControlFuseSetting::AMPS_20_4);
    EXPECT_EQ(record->control_analog_in_characteristic, ControlAnalogInCharacteristic());
    const std::vector<std::string> debug = texts(spdlog::level::debug);
    ASSERT_FALSE(debug.empty());
    // The answer is the last line because the session stops looking once it has found it.
    EXPECT_TRUE(debug.back().starts_with("CAN RX: CanMessage(timestamp=")) << debug.back();
    EXPECT_TRUE(debug.back().find("pgn=0x1ff01, data=73a600") != std::string::npos) << debug.back();
    // The pass that found the answer pauses too.
    ASSERT_FALSE(pauses.empty());
    EXPECT_EQ(pauses.back(), DeviceSession::POLL_INTERVAL);
    EXPECT_TRUE(session->report_read(record));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Configuration read successfully"}));
}

// shown is what report_read must return, and lines is the complete log from info upwards, in
// order.
struct ReadCase {
    Fault fault;
    bool shown;
    std::vector<std::string> lines;
};

TEST_F(DeviceSessionTest, ReportsEachKindOfReadAnswer) {
    const ReadCase cases[] = {
        {Fault::BUSY, true, {"The device is busy, cannot read the configuration"}},
        {Fault::READ_EINVAL, true, {"Unknown error on data read: 234"}},
        {Fault::SILENT, false, {"No response received on configuration read", CONTROLLER_HEARD_ONLY}},
        {Fault::NACK,
         false,
         {"The controller refused the request for the configuration (NACK)",
          "No response received on configuration read",
          "Heard on the bus: 128 (" + halvex::testing::SIM_CONTROLLER_NAME + ", # frames); 128 answered with a NACK"}},
        {Fault::SHORT_PACKET,
         false,
         {"No response received on configuration read",
          "Heard on the bus: 128 (" + halvex::testing::SIM_CONTROLLER_NAME +
              ", # frames); 128 sent an incomplete transfer (1 of 5 packets)"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(sim::fault_name(c.fault));
        open_with(c.fault);
        EXPECT_EQ(session->report_read(session->read_config_data()), c.shown);
        EXPECT_EQ(with_frame_counts_hidden(texts()), c.lines);
        EXPECT_EQ(links_lost, 0);
        EXPECT_TRUE(session->is_open());
        close_rig();
    }
}

// On a vehicle bus a second fan controller broadcasts its own record and
// answers every write as busy: neither may pass for the controller's answer.
TEST_F(DeviceSessionTest, OnlyTheControllersOwnMessagesAnswerAnExchange) {
    open_with(Fault::SECOND_CONTROLLER);
    for (int read = 0; read < 4; ++read) {
        const std::optional<MsgConfig> record = session->read_config_data();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->control_motor_type, ControlMotorType::BLDC);
        EXPECT_EQ(record->control_fuse_setting, ControlFuseSetting::AMPS_20_4);
    }
    const MsgConfig wanted = wanted_config();
    EXPECT_EQ(session->finish_write(session->write_config(wanted), wanted), WriteOutcome::VERIFIED);
    EXPECT_EQ(simulator->stored_record(), wanted);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Configuration written and verified successfully"}));
}

// A node with a winning NAME that claims the host's address after the claim
// window has passed: the exchange cannot go out, and the user learns why.
TEST_F(DeviceSessionTest, AnAddressLostAfterTheClaimIsNamedBeforeTheDisconnect) {
    open_with(Fault::NONE);
    // Held in a local so that the competing node stays on the bus until the test ends. It joins
    // after open_with, when the host already has its address.
    const auto competitor = sim::make_competitor(simulator->bus_channel());
    ASSERT_TRUE(halvex::testing::wait_until([&] { return access_point->address_lost(); }, 20s));
    EXPECT_FALSE(session->read_config_data().has_value());
    EXPECT_EQ(links_lost, 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"The host lost address 176 to another node that claimed it"}));
}

// A NACK is a definite no: the wait ends at once, however long it may last.
TEST_F(DeviceSessionTest, ARefusedRequestEndsTheWaitAtOnce) {
    open_with(Fault::NACK);
    session->set_response_timeout(std::chrono::seconds(120));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(session->read_config_data().has_value());
    // The limit is half the 120 s timeout: a slow machine still passes, while a session that
    // waited out the full time would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    const std::vector<LogLine> lines = sink->lines();
    ASSERT_FALSE(lines.empty());
    // The read itself logs this line, as a warning. The "No response" line of the NACK case above
    // is added by report_read, which isn't called here.
    EXPECT_EQ(lines.back().level, spdlog::level::warn);
    EXPECT_EQ(lines.back().text, "The controller refused the request for the configuration (NACK)");
}

// In bus-off the adapter answers every frame with an error; the user hears of
// it before the failure line, once for the whole burst.
TEST_F(DeviceSessionTest, AnAdapterThatRefusesToSendIsNamedBeforeTheFailure) {
    open_with(Fault::BUS_OFF);
    EXPECT_FALSE(session->report_read(session->read_config_data()));
    const MsgConfig wanted = wanted_config();
    EXPECT_EQ(session->finish_write(session->write_config(wanted), wanted), WriteOutcome::NO_STATUS);
    const std::vector<std::string> lines = with_frame_counts_hidden(texts());
    // Three lines for the read at 0 to 2 and three for the write at 3 to 5, so the adapter
    // warnings sit at 0 and 3. ASSERT stops the test before a shorter list is indexed.
    ASSERT_EQ(lines.size(), 6U) << ::testing::PrintToString(lines);
    for (const std::size_t warning : {0U, 3U}) {
        EXPECT_TRUE(lines[warning].starts_with("The CAN adapter refused to send ")) << lines[warning];
        EXPECT_NE(lines[warning].find("bus-off"), std::string::npos) << lines[warning];
    }
    // Nothing of the host's reaches the bus, so nothing answers it either.
    const std::string nothing = "Nothing heard on the bus: is the adapter on the right bus and the bus powered?";
    EXPECT_EQ(lines[1], "No response received on configuration read");
    EXPECT_EQ(lines[2], nothing);
    EXPECT_EQ(lines[4], "No response received on configuration write");
    EXPECT_EQ(lines[5], nothing);
    EXPECT_TRUE(session->is_open());
}

// The answer arrives but can't be decoded. That costs the record and one log line, not the link,
// so the session stays open.
TEST_F(DeviceSessionTest, AnUndecodableAnswerIsLoggedAndGivesNoRecord) {
    open_with(Fault::BAD_MOTOR);
    EXPECT_FALSE(session->read_config_data().has_value());
    const std::vector<std::string> lines = texts();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("Failed to parse response (FW version mismatch?): ")) << lines[0];
    EXPECT_TRUE(session->is_open());
}

struct WriteCase {
    Fault fault;
    WriteOutcome outcome;
    std::vector<std::string> lines;
};

TEST_F(DeviceSessionTest, WritesJudgesTheStatusAndVerifiesByReadingBack) {
    const WriteCase cases[] = {
        {Fault::NONE, WriteOutcome::VERIFIED, {"Configuration written and verified successfully"}},
        // The host's own write, reported back by the adapter, is no status.
        {Fault::ECHO, WriteOutcome::VERIFIED, {"Configuration written and verified successfully"}},
        // The setting that did not take is named, the verdict's too.
        {Fault::FUSE_MISMATCH,
         WriteOutcome::MISMATCH,
         {"Read-back differs from what was written: Fuse: wrote 30 [A], read 35 [A]",
          "Write failed: verification mismatch"}},
        // Busy is no mismatch of any setting: the status is named after the verdict.
        {Fault::READBACK_BUSY,
         WriteOutcome::READBACK_BUSY,
         {"Write failed: verification mismatch", "The read-back was answered with status 240: the device is busy"}},
        {Fault::UNPLUG_BEFORE_READBACK,
         WriteOutcome::LOST_BEFORE_READBACK,
         {"Configuration written (status 0), but not verified: the link was lost"}},
        // The warning comes first, so that the verdict is the last word.
        {Fault::RELAY_MISMATCH,
         WriteOutcome::VERIFIED,
         {"Read-back differs from what was written: Relay: wrote Drive Negative, read Disabled",
          "Configuration written and verified successfully"}},
        {Fault::WRITE_STATUS_7, WriteOutcome::UNKNOWN_STATUS, {"Unknown error on data write: 7"}},
        {Fault::WRITE_EINVAL, WriteOutcome::INVALID_SETTINGS, {"Invalid settings"}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(sim::fault_name(c.fault));
        open_with(c.fault);
        const MsgConfig wanted = wanted_config();
        EXPECT_EQ(session->finish_write(session->write_config(wanted), wanted), c.outcome);
        EXPECT_EQ(texts(), c.lines);
        if (c.outcome == WriteOutcome::VERIFIED) {
            EXPECT_EQ(simulator->stored_record().control_fuse_setting, wanted.control_fuse_setting);
        }
        close_rig();
    }
}

// With no status there is nothing to verify: finish_write gets an empty optional and returns
// NO_STATUS.
TEST_F(DeviceSessionTest, AWriteWithoutAnswerLogsItsLine) {
    open_with(Fault::SILENT);
    const MsgConfig wanted = wanted_config();
    EXPECT_EQ(session->finish_write(session->write_config(wanted), wanted), WriteOutcome::NO_STATUS);
    EXPECT_EQ(with_frame_counts_hidden(texts()),
              (std::vector<std::string>{"No response received on configuration write", CONTROLLER_HEARD_ONLY}));
}

// The status came, then the session ended before the read-back could run:
// the controller took the write, which stands unverified.
TEST_F(DeviceSessionTest, AWriteCutOffBeforeItsReadBackSaysWhy) {
    struct Case {
        SessionEnd end;
        WriteOutcome outcome;
        spdlog::level::level_enum level;
        std::string line;
    };
    const Case cases[] = {
        {SessionEnd::CLOSED, WriteOutcome::CLOSED_BEFORE_READBACK, spdlog::level::warn,
         "Configuration written (status 0), but not verified: the connection was closed"},
        {SessionEnd::LINK_LOST, WriteOutcome::LOST_BEFORE_READBACK, spdlog::level::warn,
         "Configuration written (status 0), but not verified: the link was lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        open_with(Fault::NONE);
        const MsgConfig wanted = wanted_config();
        const std::optional<std::uint8_t> status = session->write_config(wanted);
        ASSERT_EQ(status, std::optional<std::uint8_t>(0));
        session->release(c.end)->stop();
        EXPECT_EQ(session->finish_write(status, wanted), c.outcome);
        const std::vector<LogLine> lines = sink->lines();
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0].level, c.level);
        EXPECT_EQ(lines[0].text, c.line);
        close_rig();
    }
}

// A read-back that finds the controller silent is the verification's failure.
TEST_F(DeviceSessionTest, AReadBackWithoutAnswerFailsTheWrite) {
    open_with(Fault::NONE);
    const MsgConfig wanted = wanted_config();
    const std::optional<std::uint8_t> status = session->write_config(wanted);
    ASSERT_EQ(status, std::optional<std::uint8_t>(0));
    access_point->hide_answers = true;
    EXPECT_EQ(session->finish_write(status, wanted), WriteOutcome::NO_READBACK);
    EXPECT_EQ(with_frame_counts_hidden(texts()),
              (std::vector<std::string>{
                  "Write failed: no response during verification", CONTROLLER_HEARD_ONLY,
                  "Configuration written (status 0), but not verified: the controller did not answer the read-back"}));
    EXPECT_TRUE(session->is_open());
    EXPECT_FALSE(session->read_back().has_value());
}

// What the controller holds after a write is there for the caller to show,
// whatever the verdict.
TEST_F(DeviceSessionTest, TheReadBackRecordIsKeptForTheCaller) {
    open_with(Fault::FUSE_MISMATCH);
    const MsgConfig wanted = wanted_config();
    EXPECT_EQ(session->finish_write(session->write_config(wanted), wanted), WriteOutcome::MISMATCH);
    ASSERT_TRUE(session->read_back().has_value());
    EXPECT_EQ(session->read_back()->control_fuse_setting, ControlFuseSetting::AMPS_34_3);
    EXPECT_EQ(session->read_back()->control_relay_setting, ControlRelaySetting::DRIVE_NEGATIVE);
}

// A pulled adapter ends the wait at its next pass, however long the wait may
// last, and the controller's silence is not reported: the link is to blame.
TEST_F(DeviceSessionTest, ALostLinkEndsTheWaitAtOnceInEachExchange) {
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "write" : "read");
        open_with(Fault::SILENT);
        session->set_response_timeout(std::chrono::seconds(120));
        access_point->after_sending = [this] { simulator->unplug(); };
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(writing ? session->write_config(wanted_config()).has_value()
                             : session->read_config_data().has_value());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
        EXPECT_EQ(links_lost, 1);
        EXPECT_FALSE(session->is_open());
        EXPECT_FALSE(session->report_read(std::nullopt));
        session->report_heard_nodes();
        EXPECT_EQ(texts(), std::vector<std::string>{});
        links_lost = 0;
        close_rig();
    }
}

// The NAME the controller claimed on this link, for the user and the record.
TEST_F(DeviceSessionTest, NamesTheControllerByTheNameItClaimed) {
    open_with(Fault::NONE);
    ASSERT_TRUE(session->read_config_data().has_value());
    const std::optional<j1939::Name> name = session->controller_name();
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->manufacturer_code, 1491);
    EXPECT_EQ(name->function, 140);
    session->report_controller_name();
    EXPECT_EQ(texts(), std::vector<std::string>{"Controller 128: " + halvex::testing::SIM_CONTROLLER_NAME});
}

TEST_F(DeviceSessionTest, AFailedSendEndsTheSessionThroughTheCallback) {
    open_with(Fault::NONE);
    access_point->fail_send = true;
    EXPECT_FALSE(session->read_config_data().has_value());
    EXPECT_EQ(links_lost, 1);
    EXPECT_FALSE(session->is_open());
    EXPECT_EQ(session->end(), SessionEnd::LINK_LOST);
    // Nothing more to say once the link is gone.
    EXPECT_FALSE(session->report_read(std::nullopt));
    // Unlike a failed fetch, a failed send adds no disconnect line here, and report_read keeps
    // quiet about the missing answer because the session has ended.
    EXPECT_EQ(texts(), std::vector<std::string>{});
}

// The program's callback says it, so the line comes once.
TEST_F(DeviceSessionTest, AFailedFetchEndsTheSessionThroughTheCallbackWhichSaysIt) {
    open_with(Fault::SILENT);
    access_point->fail_fetch = true;
    EXPECT_FALSE(session->write_config(wanted_config()).has_value());
    EXPECT_EQ(links_lost, 1);
    EXPECT_FALSE(session->is_open());
    EXPECT_EQ(texts(), std::vector<std::string>{});
}

TEST_F(DeviceSessionTest, WithoutAnAccessPointNothingIsSentOrAwaited) {
    open_with(Fault::NONE);
    session->release(SessionEnd::CLOSED)->stop();
    EXPECT_FALSE(session->read_config_data().has_value());
    EXPECT_FALSE(session->write_config(wanted_config()).has_value());
    // No pause was recorded, so neither call entered the polling loop. Both return empty at once,
    // and the end stays CLOSED rather than turning into LINK_LOST.
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(session->end(), SessionEnd::CLOSED);
}

TEST_F(DeviceSessionTest, WithoutACallbackALostLinkLetsGoOfTheAccessPoint) {
    open_with(Fault::NONE);
    DeviceSession bare(logger, {});
    bare.open(access_point);
    access_point->fail_send = true;
    EXPECT_FALSE(bare.read_config_data().has_value());
    EXPECT_FALSE(bare.is_open());
    EXPECT_EQ(bare.end(), SessionEnd::LINK_LOST);
    EXPECT_EQ(texts(), (std::vector<std::string>{"CAN device disconnected"}));
}

}  // namespace
}  // namespace halvex::protocol
