#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <sys/stat.h>
#include <unistd.h>

#include "can/bus/bus.hpp"
#include "can/bus/wall_clock.hpp"
#include "can/drivers/slcan_bus.hpp"
#include "can/frame_collector.hpp"
#include "can/pty_pair.hpp"
#include "core/diagnostics.hpp"
#include "core/errors.hpp"
#include "core/failure_hook.hpp"
#include "support/failure_recorder.hpp"
#include "support/wait_until.hpp"

namespace halvex::can {
namespace {

using halvex::testing::FailureRecorder;
using testing::extended_frame;
using testing::FrameCollector;
using testing::PtyPair;

const std::string OPEN_SEQUENCE = "C\rS5\rO\r";
const CanFrame REQUEST_FRAME = extended_frame(0x18EA80B0, {0x01, 0xFF, 0x01});

bool eventually(const std::function<bool()>& condition) {
    return halvex::testing::wait_until(condition, testing::ARRIVAL_DEADLINE);
}

// The CAN layer's warnings while it lives; the logger is as before afterwards,
// also when an assertion ends the test early.
struct CapturedWarnings {
    CapturedWarnings() : level(logger->level()) {
        logger->sinks().push_back(sink);
        logger->set_level(spdlog::level::warn);
    }
    ~CapturedWarnings() {
        logger->set_level(level);
        logger->sinks().pop_back();
    }
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;

    std::shared_ptr<spdlog::logger> logger = diagnostics_logger(CAN_DIAGNOSTICS);
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    spdlog::level::level_enum level;
};

class SlcanBusTest : public ::testing::Test {
protected:
    // Opens the bus on the pty and takes the open sequence off the line.
    void open() {
        _bus = SlcanBus::open(_pty.slave_path(), 250000);
        _bus->set_receiver(_collector.receiver());
        ASSERT_EQ(_pty.read_bytes(OPEN_SEQUENCE.size()), OPEN_SEQUENCE);
    }

    PtyPair _pty;
    FrameCollector _collector;
    std::unique_ptr<SlcanBus> _bus;
};

TEST_F(SlcanBusTest, OpensWithCloseBitRateOpenAndSendsExactFrameBytes) {
    open();
    _bus->send(REQUEST_FRAME);
    CanFrame standard_remote = testing::remote_frame(testing::standard_frame(0x123, {}), 2);
    _bus->send(standard_remote);
    EXPECT_EQ(_pty.read_bytes(17 + 6), "T18EA80B0301FF01\rr1232\r");
}

TEST_F(SlcanBusTest, OpenUsesTheCodeOfTheRequestedRate) {
    _bus = SlcanBus::open(_pty.slave_path(), 1'000'000);
    EXPECT_EQ(_pty.read_bytes(7), "C\rS8\rO\r");
}

TEST_F(SlcanBusTest, FramesFromSeveralThreadsLeaveWholeAndInEachThreadsOrder) {
    open();
    constexpr int SENDERS = 4;
    constexpr int PER_SENDER = 200;
    std::vector<std::thread> senders;
    for (int s = 0; s < SENDERS; ++s) {
        senders.emplace_back([&, s] {
            for (int n = 0; n < PER_SENDER; ++n) {
                _bus->send(extended_frame(static_cast<std::uint32_t>(s), {static_cast<std::uint8_t>(n)}));
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    const std::size_t line_length = std::string("T0000000010A\r").size();
    const std::string wire = _pty.read_bytes(line_length * SENDERS * PER_SENDER);
    ASSERT_EQ(wire.size(), line_length * SENDERS * PER_SENDER);
    std::array<int, SENDERS> next{};
    for (std::size_t at = 0; at < wire.size(); at += line_length) {
        const std::string line = wire.substr(at, line_length);
        ASSERT_EQ(line.substr(0, 8), "T0000000") << line;
        ASSERT_EQ(line[9], '1') << line;
        ASSERT_EQ(line.back(), '\r');
        const int sender = line[8] - '0';
        ASSERT_EQ(std::stoi(line.substr(10, 2), nullptr, 16), next[sender]++ & 0xFF) << line;
    }
}

TEST_F(SlcanBusTest, ReceivesFramesAmongAcksAndGarbageWithWallClockTimes) {
    open();
    const double before = wall_clock_seconds();
    _pty.write("\r\rz\r");             // acknowledgements of the open sequence and a transmit
    _pty.write("T18EA80B0301FF01\r");  // no timestamp
    _pty.write(
        "T0CFF01808"
        "8112233445566778"
        "1A2B\r\n");  // timestamp and a stray LF
    _pty.write("noise\x01\xFF\rt1232AABB\rR18EA80B03\r");
    _pty.write("T18EA80B0");  // a frame split across writes
    _pty.write("301FF01\r");

    const auto frames = _collector.wait_for(5);
    ASSERT_EQ(frames.size(), 5U);
    EXPECT_EQ(frames[0], REQUEST_FRAME);
    EXPECT_EQ(frames[1], extended_frame(0x0CFF0180, {0x81, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78}));
    EXPECT_EQ(frames[2], testing::standard_frame(0x123, {0xAA, 0xBB}));
    EXPECT_EQ(frames[3], testing::remote_frame(extended_frame(0x18EA80B0, {}), 3));
    EXPECT_EQ(frames[4], REQUEST_FRAME);
    for (const auto& frame : frames) {
        EXPECT_GE(frame.timestamp, before);
        EXPECT_LE(frame.timestamp, wall_clock_seconds());
    }
    EXPECT_TRUE(eventually([&] { return _bus->counts().transmit_acks == 1 && _bus->counts().acks == 2; }));
}

TEST_F(SlcanBusTest, CountsErrorReplies) {
    open();
    _pty.write("\r\r\r\x07\r\x07");
    EXPECT_TRUE(eventually([&] { return _bus->counts().errors == 2; }));
    // Reception goes on after errors that refuse no part of the opening.
    _pty.write("T18EA80B0301FF01\r");
    EXPECT_EQ(_collector.wait_for(1).size(), 1U);
}

// In bus-off an adapter refuses every frame: each is counted for the caller,
// and the console hears of it once per run of refusals, not once per frame.
TEST_F(SlcanBusTest, CountsRefusedFramesAndWarnsOncePerRunOfThem) {
    const CapturedWarnings captured;
    const auto& sink = captured.sink;
    open();
    _pty.write("\r\r\r");
    for (int frame = 0; frame < 5; ++frame) {
        _bus->send(REQUEST_FRAME);
    }
    // Replies are matched to commands that have gone out, so the frames first.
    ASSERT_EQ(_pty.read_bytes(5 * 17).size(), 5U * 17);
    _pty.write("\x07\x07\x07\r\x07");
    EXPECT_TRUE(eventually([&] { return _bus->refused_frames() == 4; }));
    EXPECT_TRUE(eventually([&] { return _bus->counts().errors == 4; }));
    const std::vector<std::string> warnings = sink->last_formatted();
    ASSERT_EQ(warnings.size(), 2U);
    for (const std::string& warning : warnings) {
        EXPECT_NE(warning.find("refused to send a frame"), std::string::npos) << warning;
    }
}

TEST_F(SlcanBusTest, SaysWhenAFrameHasGoneToThePort) {
    open();
    std::atomic<int> written{0};
    EXPECT_TRUE(_bus->send_reporting_written(REQUEST_FRAME, [&] { ++written; }));
    EXPECT_EQ(_pty.read_bytes(17), "T18EA80B0301FF01\r");
    EXPECT_TRUE(eventually([&] { return written == 1; }));
}

// An adapter whose channel is closed refuses the close command that starts
// every session; only refusals after that are worth a warning.
TEST_F(SlcanBusTest, WarnsOfRefusedCommandsButNotOfTheRefusedInitialClose) {
    const CapturedWarnings captured;
    const auto& sink = captured.sink;
    open();
    _pty.write("\x07\r\r");
    EXPECT_TRUE(eventually([&] { return _bus->counts().errors == 1 && _bus->counts().acks == 2; }));
    EXPECT_TRUE(sink->last_formatted().empty());
    _pty.write("\x07");
    EXPECT_TRUE(eventually([&] { return sink->last_formatted().size() == 1; }));
    EXPECT_NE(sink->last_formatted().front().find("refused a command (error reply 2)"), std::string::npos);
}

// Replies are matched to the commands in order, whether or not the adapter
// sends them: only a refusal of the bit rate or of the open command ends the link.
TEST_F(SlcanBusTest, ARefusedBitRateOrOpenEndsTheLinkAndOtherRepliesDoNot) {
    struct Case {
        const char* what;
        std::string replies;  // to C, S5, O, then to one frame
        bool refused_open;
    };
    const Case cases[] = {
        {"every command taken", "\r\r\rZ\r", false},
        {"no replies at all", "", false},
        {"the initial close refused (channel was closed)", "\x07\r\r\r", false},
        {"a frame refused", "\r\r\r\x07", false},
        {"the bit rate refused", "\r\x07\x07", true},
        {"the open command refused", "\x07\r\x07", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailureRecorder failures;
        open();
        const std::size_t frames_before = _collector.frames().size();
        _bus->send(REQUEST_FRAME);
        ASSERT_EQ(_pty.read_bytes(17), "T18EA80B0301FF01\r");
        _pty.write(c.replies);
        if (c.refused_open) {
            ASSERT_TRUE(eventually([&] { return _bus->failure() != nullptr; }));
            const std::string text = describe_failure(_bus->failure());
            EXPECT_EQ(text,
                      "SLCAN adapter on '" + _pty.slave_path() + "' refused to open the CAN channel at 250 kbit/s.");
            EXPECT_THROW(std::rethrow_exception(_bus->failure()), CanError);
            EXPECT_THROW(_bus->send(REQUEST_FRAME), CanError);
            ASSERT_TRUE(eventually([&] { return failures.count() == 1; }));
            EXPECT_EQ(describe_failure(failures.first()), text);
        } else {
            _pty.write("T18EA80B0301FF01\r");
            EXPECT_EQ(_collector.wait_for(frames_before + 1).size(), frames_before + 1);
            EXPECT_FALSE(_bus->failure());
            EXPECT_NO_THROW(_bus->send(REQUEST_FRAME));
            EXPECT_EQ(failures.count(), 0U);
        }
        _bus->shutdown();
        // A link that failed has nothing left to send its closing command with.
        _pty.read_until([](const std::string& wire) { return wire.ends_with("C\r"); }, std::chrono::milliseconds(500));
    }
}

// Whatever an earlier session left in the port's input (a late reply) is
// not taken for the reply to this session's first command.
TEST_F(SlcanBusTest, InputWaitingWhenThePortOpensIsDiscarded) {
    FailureRecorder failures;
    open();
    _bus->shutdown();
    _pty.read_bytes(2);  // the closing C
    _pty.write("z\r");   // a late transmit acknowledgement, after the port was let go
    // Between sessions the terminal echoes; that is not the adapter talking.
    _pty.read_until([](const std::string& wire) { return wire.ends_with("\n"); }, std::chrono::milliseconds(500));
    open();
    _pty.write("\x07\r\r");  // C refused (closed channel), S5 and O taken
    _pty.write("T18EA80B0301FF01\r");
    EXPECT_EQ(_collector.wait_for(1).size(), 1U);
    EXPECT_FALSE(_bus->failure()) << describe_failure(_bus->failure());
    EXPECT_EQ(failures.count(), 0U);
}

TEST_F(SlcanBusTest, ShutdownSendsCloseAndIsSafeTwice) {
    open();
    _bus->send(REQUEST_FRAME);
    _bus->shutdown();
    EXPECT_EQ(_pty.read_bytes(17 + 2), "T18EA80B0301FF01\rC\r");
    EXPECT_THROW(_bus->send(REQUEST_FRAME), CanError);
    EXPECT_NO_THROW(_bus->shutdown());
    // The port is free again.
    EXPECT_NO_THROW(SlcanBus::open(_pty.slave_path(), 250000)->shutdown());
}

TEST_F(SlcanBusTest, AdapterVanishingReachesTheFailureHookOnceAndFailsLaterSends) {
    FailureRecorder failures;
    open();
    _pty.write("T18EA80B0301FF01\r");
    ASSERT_EQ(_collector.wait_for(1).size(), 1U);
    _pty.write("T18EA8");  // mid-frame
    _pty.close_master();

    ASSERT_TRUE(eventually([&] { return failures.count() == 1; }));
    try {
        std::rethrow_exception(failures.first());
    } catch (const SerialPortError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(_pty.slave_path()), std::string::npos) << text;
        EXPECT_NE(text.find("the adapter was disconnected or stopped answering ("), std::string::npos) << text;
    } catch (...) {
        ADD_FAILURE() << "not a SerialPortError: " << describe_failure(failures.first());
    }
    EXPECT_THROW(_bus->send(REQUEST_FRAME), SerialPortError);
    _bus->shutdown();
    EXPECT_EQ(failures.count(), 1U);
}

TEST_F(SlcanBusTest, BitRateWithoutCodeIsRefusedBeforeThePortIsTouched) {
    EXPECT_THROW(SlcanBus::open(_pty.slave_path(), 83'333), InvalidValueError);
    EXPECT_THROW(open_bus("slcan", _pty.slave_path(), 33'000), InvalidValueError);
    open();  // the port was not left open
}

struct OpenFailureCase {
    const char* channel;
    const char* reason;
};

TEST(SlcanOpenFailure, NamesTheChannelAndTheReason) {
    const OpenFailureCase cases[] = {
        {"/dev/halvex-no-such-port", "no such port"},
        {"N/A", "no such port"},
        {"ttyHALVEX99", "no such port"},
        {"/dev/null", "not a serial port"},
    };
    for (const auto& c : cases) {
        try {
            open_bus("slcan", c.channel, 250000);
            ADD_FAILURE() << c.channel << " opened";
        } catch (const SerialPortError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(std::string("'") + c.channel + "'"), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

// By the same name, or by another path to the same device, as a symlink in
// /dev/serial/by-id is: root passes the terminal's exclusive flag and the lock
// file, so the lock on the descriptor is what stops the second program.
TEST(SlcanOpenFailure, PortInUseIsReportedBusyByAnyPath) {
    PtyPair pty;
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("halvex-by-id-" + std::to_string(::getpid()));
    std::filesystem::remove(link);
    std::filesystem::create_symlink(pty.slave_path(), link);
    auto first = SlcanBus::open(pty.slave_path(), 250000);
    for (const std::string& second : {pty.slave_path(), link.string()}) {
        try {
            SlcanBus::open(second, 250000);
            ADD_FAILURE() << "opened twice through " << second;
        } catch (const SerialPortError& e) {
            EXPECT_NE(std::string(e.what()).find("the port is busy"), std::string::npos) << e.what();
        }
    }
    first.reset();
    // Once the first lets go, the other path opens.
    EXPECT_NO_THROW(SlcanBus::open(link.string(), 250000)->shutdown());
    std::filesystem::remove(link);
}

TEST(SlcanOpenFailure, PermissionDeniedTellsAboutTheDialoutGroup) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may open any device";
    }
    PtyPair pty;
    ASSERT_EQ(::chmod(pty.slave_path().c_str(), 0), 0);
    try {
        SlcanBus::open(pty.slave_path(), 250000);
        ADD_FAILURE() << "opened without permission";
    } catch (const SerialPortError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("permission denied"), std::string::npos) << text;
        EXPECT_NE(text.find("'dialout' group"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace halvex::can
