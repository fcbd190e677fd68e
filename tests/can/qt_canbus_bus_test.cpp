// The Qt SerialBus bus through Qt's virtual CAN bus (each test process on a
// loopback port of its own), the errors at open, a link lost while
// connected, the listing of channels, what reception hands on, and the
// written notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "can/bus/bus_registry.hpp"
#include "can/bus/link_origin.hpp"
#include "can/drivers/adapter_drivers.hpp"
#include "can/drivers/qt_canbus_bus.hpp"
#include "can/drivers/qt_canbus_channels.hpp"
#include "can/drivers/qt_canbus_frames.hpp"
#include "can/frame_collector.hpp"
#include "core/errors.hpp"
#include "support/failure_recorder.hpp"
#include "support/loopback_socket.hpp"
#include "support/virtualcan_channel.hpp"
#include "support/wait_until.hpp"

namespace halvex::can {
namespace {

using halvex::testing::FailureRecorder;
using halvex::testing::process_virtualcan_channel;
using halvex::testing::wait_until;
using testing::extended_frame;
using testing::FrameCollector;

constexpr std::uint32_t BITRATE = 250000;

// The collectors are members while the buses are locals of each test, so a bus is destroyed before
// the collector its receiver points into. A bus kept longer than the fixture would call into a
// dead collector.
class VirtualCanBus : public ::testing::Test {
protected:
    // The receiver holds a plain pointer to the collector, which therefore has to outlive the
    // returned bus.
    std::unique_ptr<Bus> open_node(FrameCollector& collector) {
        auto bus = open_bus("virtualcan", process_virtualcan_channel(), BITRATE);
        bus->set_receiver(collector.receiver());
        return bus;
    }
    // Each node has connected once open_bus() returns, but the server may take
    // its subscription a moment later: a probe that arrives shows it has.
    // Probes sent before may still arrive later; received() leaves them out.
    static void settle(Bus& from, FrameCollector& to) {
        // Each round sends one more probe and gives it 50 ms to arrive. The receiving collector
        // must be empty at the start: wait_for(1) returns at once if a frame is already there, and
        // the wait would then prove nothing about the subscription.
        ASSERT_TRUE(wait_until([&] {
            from.send(PROBE);
            return !to.wait_for(1, std::chrono::milliseconds(50)).empty();
        }));
    }
    // What the collector heard apart from probes, once there are at least count.
    static std::vector<CanFrame> received(const FrameCollector& collector, std::size_t count) {
        // The collector hands out a copy, so removing the probes here leaves its own record as it
        // was, and each round has to fetch and filter anew. The result of wait_until() is dropped
        // on purpose: after a timeout the caller gets the frames that did arrive, and its own size
        // check reports the shortage.
        std::vector<CanFrame> frames;
        wait_until([&] {
            frames = collector.frames();
            std::erase(frames, PROBE);
            return frames.size() >= count;
        });
        return frames;
    }

    // No test of this fixture sends a frame equal to this one. One that did would lose it in
    // received(), which removes every frame that compares equal to the probe.
    static inline const CanFrame PROBE = extended_frame(0x18FEF100, {0xEE});

    FrameCollector heard_by_a;
    FrameCollector heard_by_b;
};

TEST_F(VirtualCanBus, FramesReachTheOtherNodeInOrderAndNeverTheirSender) {
    auto a = open_node(heard_by_a);
    auto b = open_node(heard_by_b);
    settle(*a, heard_by_b);
    // The count has to fit in a byte: n is both the loop variable and the first payload byte, so
    // 200 frames carry 200 different payloads and a lost, repeated or swapped frame shows at its
    // index.
    constexpr std::uint8_t COUNT = 200;
    for (std::uint8_t n = 0; n < COUNT; ++n) {
        a->send(extended_frame(0x18FF0180, {n, 1, 2, 3, 4, 5, 6, 7}));
    }
    b->send(extended_frame(0x0CFF0280, {0xAB}));
    const auto frames = received(heard_by_b, COUNT);
    ASSERT_EQ(frames.size(), COUNT);
    for (std::uint8_t n = 0; n < COUNT; ++n) {
        // Equality has to leave the timestamp out: the received frame carries a time above zero,
        // while the expected one was never given any.
        EXPECT_EQ(frames[n], extended_frame(0x18FF0180, {n, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_GT(frames[n].timestamp, 0.0);
    }
    // By now b has all 200 frames, so echoes to their sender would show up here as more than the
    // one frame b sent. The collector is read directly and not through received(), because b sent
    // no probes and an echoed probe of a's own must fail the check too.
    const auto at_a = heard_by_a.wait_for(1);
    ASSERT_EQ(at_a.size(), 1U);
    EXPECT_EQ(at_a.front(), extended_frame(0x0CFF0280, {0xAB}));
}

TEST_F(VirtualCanBus, OnlyExtendedDataFramesAreHandedOnTheRestIsCounted) {
    auto a = open_node(heard_by_a);
    // Opened through QtCanBus itself, because the test reads its counts() and open_node() hands
    // back a plain Bus.
    auto b = QtCanBus::open("virtualcan", process_virtualcan_channel(), BITRATE);
    b->set_receiver(heard_by_b.receiver());
    settle(*a, heard_by_b);
    // The two frames to be held back go first and the one to be delivered goes last. As order is
    // kept, the arrival of the last one shows that the others have been dealt with, and no
    // separate wait for the counts is needed.
    a->send(testing::standard_frame(0x123, {1, 2}));
    a->send(testing::remote_frame(extended_frame(0x18EA80B0, {}), 3));
    a->send(extended_frame(0x18EA80B0, {0x01, 0xFF, 0x01}));
    const auto frames = received(heard_by_b, 1);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames.front(), extended_frame(0x18EA80B0, {0x01, 0xFF, 0x01}));
    // The counts are updated before the frame is handed on.
    EXPECT_EQ(b->counts().standard_frames, 1U);
    EXPECT_EQ(b->counts().remote_frames, 1U);
}

TEST_F(VirtualCanBus, ShutdownIsFinalAndSafeTwice) {
    auto a = open_node(heard_by_a);
    a->shutdown();
    // The second call must return without throwing, and the bus must still refuse to send
    // afterwards.
    a->shutdown();
    EXPECT_THROW(a->send(extended_frame(0x18FF0180, {1})), CanError);
}

TEST_F(VirtualCanBus, SendsFromSeveralThreadsKeepEachThreadsOrder) {
    auto a = open_node(heard_by_a);
    auto b = open_node(heard_by_b);
    settle(*a, heard_by_b);
    constexpr std::uint8_t PER_THREAD = 100;
    std::vector<std::thread> senders;
    for (std::uint8_t t = 0; t < 3; ++t) {
        // t is captured by value because the loop changes it while the threads run. The references
        // stay valid since all threads are joined before the scope ends.
        senders.emplace_back([&, t] {
            for (std::uint8_t n = 0; n < PER_THREAD; ++n) {
                a->send(extended_frame(0x18FF0000U + t, {t, n}));
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    const auto frames = received(heard_by_b, 3 * PER_THREAD);
    ASSERT_EQ(frames.size(), 3U * PER_THREAD);
    // The next number expected from each thread. Threads may interleave freely: the arrivals
    // (0,0), (1,0), (0,1) pass and leave {2, 1, 0}, while (0,1) before (0,0) fails at once.
    std::array<std::uint8_t, 3> next{};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::uint8_t t = frames[i].data[0];
        // A fatal check, since t is used as an index into next on the following line.
        ASSERT_LT(t, 3);
        EXPECT_EQ(frames[i].data[1], next[t]++);
    }
}

// The address claim's window starts when its frame is written: each frame's
// notice comes once, in the order sent, from the bus's own thread.
TEST_F(VirtualCanBus, EachWrittenNoticeComesOnceInOrderFromTheBusThread) {
    auto a = open_node(heard_by_a);
    std::mutex mutex;
    std::vector<std::pair<int, std::thread::id>> notices;
    constexpr int COUNT = 3;
    for (int n = 0; n < COUNT; ++n) {
        // n is captured by value so that each notice names its own frame; the mutex and the list
        // are shared by reference with the thread that calls back.
        EXPECT_TRUE(a->send_reporting_written(extended_frame(0x18FF0180, {static_cast<std::uint8_t>(n)}), [&, n] {
            std::scoped_lock lock(mutex);
            notices.emplace_back(n, std::this_thread::get_id());
        }));
    }
    // Copies under the lock, because notices may still be added from the bus's thread while the
    // test looks.
    const auto taken = [&] {
        std::scoped_lock lock(mutex);
        return notices;
    };
    ASSERT_TRUE(wait_until([&] { return taken().size() >= COUNT; }));
    a->shutdown();
    // Read again after the shutdown, so that a repeated notice that came in after the wait ended
    // makes the size differ from three.
    const auto seen = taken();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(COUNT));
    for (int n = 0; n < COUNT; ++n) {
        EXPECT_EQ(seen[n].first, n);
        EXPECT_EQ(seen[n].second, seen.front().second);
    }
    EXPECT_NE(seen.front().second, std::this_thread::get_id());
}

// Plays a virtual CAN server that takes one client and then goes away, as when
// the process hosting the bus ends.
class VanishingServer {
public:
    // How long vanish() waits for one more client before it takes the queue to be empty.
    static constexpr int ACCEPT_WAIT_MS = 300;

    VanishingServer() : _port(halvex::testing::free_tcp_port()) {
        _listener = halvex::testing::open_tcp_socket();
        // Address reuse takes effect only if it is set before the socket is bound, so this comes
        // ahead of the call that puts the listener on its port.
        const int on = 1;
        ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
        // Kept for the tests to check, as a constructor cannot use googletest's fatal assertions.
        _listening = halvex::testing::listen_on_loopback(_listener, _port);
    }
    ~VanishingServer() {
        // Drops whoever connected since the last call, then gives up the port.
        vanish();
        halvex::testing::close_socket(_listener);
    }
    // A copy would close the same listener a second time.
    VanishingServer(const VanishingServer&) = delete;
    VanishingServer& operator=(const VanishingServer&) = delete;

    [[nodiscard]] bool listening() const { return _listening; }
    [[nodiscard]] std::string channel() const { return halvex::testing::virtualcan_channel_on(_port); }
    // Takes every client that connected so far (the bus, and the probe with
    // which the process first looks for a server) and drops them.
    void vanish() {
        while (halvex::testing::wait_for_client(_listener, ACCEPT_WAIT_MS)) {
            const auto client = ::accept(_listener, nullptr, nullptr);
            // Without this exit a failing accept could keep the loop going on a client it never
            // gets.
            if (client == halvex::testing::NO_SOCKET) {
                break;
            }
            ::shutdown(client, halvex::testing::SHUTDOWN_BOTH);
            halvex::testing::close_socket(client);
        }
    }

private:
    std::uint16_t _port;
    halvex::testing::SocketHandle _listener = halvex::testing::NO_SOCKET;
    bool _listening = false;
};

TEST_F(VirtualCanBus, ALostServerEndsTheLinkWithACanErrorThroughTheFailureHook) {
    // This process hosts its own port's server first, so it does not take the stand-in's.
    auto host = open_node(heard_by_a);
    VanishingServer server;
    ASSERT_TRUE(server.listening());
    // In place before the bus opens and destroyed after it, so that no report from this link is
    // missed.
    FailureRecorder failures;
    // Succeeds although nobody has accepted yet: the system completes a TCP connection to a
    // listening socket by itself and queues it. The bus thus counts as connected until vanish()
    // takes the connection and drops it.
    auto bus = open_bus("virtualcan", server.channel(), BITRATE);
    server.vanish();
    ASSERT_TRUE(wait_until([&] { return failures.count() == 1; }));
    try {
        std::rethrow_exception(failures.first());
    } catch (const CanError& error) {
        EXPECT_NE(std::string(error.what()).find("failed: the device disconnected"), std::string::npos) << error.what();
    } catch (...) {
        ADD_FAILURE() << "not a CanError: " << describe_failure(failures.first());
    }
    EXPECT_EQ(failures.first_thread(), QT_CANBUS_THREAD_NAME);
    EXPECT_THROW(bus->send(extended_frame(0x18FF0180, {1})), CanError);
    bus->shutdown();
    // Neither the refused send nor the shutdown after the loss may report the same failure again.
    EXPECT_EQ(failures.count(), 1U);
}

// Which link each report to the failure hook came from, while it lives.
class ReportingLinks {
public:
    ReportingLinks() {
        // Assigned in the body and not in an initializer list: _previous is declared first, so
        // initializing it there would install the handler before _mutex and _links exist, and a
        // report from another thread could reach them too early.
        _previous = set_failure_handler([this](const std::exception_ptr& /*failure*/, std::string_view /*thread*/) {
            std::scoped_lock lock(_mutex);
            // Asked inside the handler, because the answer depends on the thread that is calling.
            // Asked later from the test's thread, it would not tell where the report came from.
            _links.push_back(thread_link());
        });
    }
    // Puts the earlier handler back, so nested handlers have to go in the reverse order of their
    // installation.
    ~ReportingLinks() { set_failure_handler(_previous); }
    ReportingLinks(const ReportingLinks&) = delete;
    ReportingLinks& operator=(const ReportingLinks&) = delete;

    [[nodiscard]] std::vector<LinkId> links() const {
        std::scoped_lock lock(_mutex);
        return _links;
    }

private:
    FailureHandler _previous;
    mutable std::mutex _mutex;
    std::vector<LinkId> _links;
};

// A caller that waits for something else (the address claim) learns of the
// lost link from the bus, and the report comes from a thread that carries the
// link's number, so that the loss of a link the program has since replaced
// is known as such.
TEST_F(VirtualCanBus, ALostServerLeavesItsErrorWithTheBusAndReportsFromTheLinksThread) {
    auto host = open_node(heard_by_a);
    VanishingServer server;
    ASSERT_TRUE(server.listening());
    const ReportingLinks reports;
    auto bus = open_bus("virtualcan", server.channel(), BITRATE);
    EXPECT_NE(bus->link_id(), 0U);
    EXPECT_NE(bus->link_id(), host->link_id());
    EXPECT_FALSE(bus->failure());
    server.vanish();
    // The bus's own error and the report to the hook are waited for separately, since one may be
    // visible before the other.
    ASSERT_TRUE(wait_until([&] { return bus->failure() != nullptr; }));
    EXPECT_THROW(std::rethrow_exception(bus->failure()), CanError);
    ASSERT_TRUE(wait_until([&] { return !reports.links().empty(); }));
    EXPECT_EQ(reports.links(), std::vector<LinkId>{bus->link_id()});
    bus->shutdown();
    // The loss belongs to one link: the host, connected to another server, must carry no error.
    EXPECT_FALSE(host->failure());
}

struct OpenFailureCase {
    const char* name;
    std::string kind;
    std::string channel;
    std::string reason;  // part of the plugin's own words, when known
};

// Googletest finds this overload through the argument's namespace and prints the case's name
// instead of the bytes of the struct.
void PrintTo(const OpenFailureCase& c, std::ostream* out) { *out << c.name; }

class OpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

// Calls QtCanBus::open() directly, so that an unknown kind gets as far as the plugin lookup.
// Through open_bus() the registry would refuse it earlier and with another error type.
TEST_P(OpenFailure, NamesTheKindTheChannelAndThePluginsReason) {
    const auto& c = GetParam();
    // For kind virtualcan and channel can7 the text has to begin with "CAN adapter virtualcan
    // 'can7' could not be opened: ".
    const std::string start = "CAN adapter " + c.kind + " '" + c.channel + "' could not be opened: ";
    try {
        (void)QtCanBus::open(c.kind, c.channel, BITRATE);
        ADD_FAILURE() << "opened";
    } catch (const CanError& error) {
        const std::string text = error.what();
        // Searching backwards from position 0 can match at the very start only, so this tests for
        // a prefix.
        EXPECT_EQ(text.rfind(start, 0), 0U) << text;
        EXPECT_GT(text.size(), start.size()) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    ::testing::Values(OpenFailureCase{"UnknownPlugin", "nosuchplugin", "can0", "No such plugin"},
                      OpenFailureCase{"VirtualCanChannelOutOfRange", "virtualcan", "can7",
                                      "Invalid interface 'can7'. Channels it reports: can0, can1."},
                      OpenFailureCase{"VirtualCanChannelWithoutNumber", "virtualcan", "tcp://127.0.0.1:1/bus",
                                      "Invalid interface"},
                      // Without kernel CAN support or without the interface.
                      OpenFailureCase{"SocketCanWithoutTheInterface", "socketcan", "halvex-no-such-can", ""},
                      // Without PEAK's driver library.
                      OpenFailureCase{"PeakCanWithoutItsDriver", "peakcan", "usb0", ""}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& info) { return std::string(info.param.name); });

// The same kind as in the UnknownPlugin case, but refused by the registry with an
// InvalidValueError and not a CanError.
TEST(QtCanBusOpen, AnUnknownKindIsRefusedByTheRegistry) {
    try {
        (void)open_bus("nosuchplugin", "can0", BITRATE);
        ADD_FAILURE() << "opened";
    } catch (const InvalidValueError& error) {
        EXPECT_STREQ(error.what(), "Unknown CAN interface kind \"nosuchplugin\".");
    }
}

TEST(QtCanBusOpen, APortWithoutServerTimesOutWithAClearError) {
    // Hosting this process's own port first keeps the free port below unserved.
    FrameCollector collector;
    auto host = open_bus("virtualcan", process_virtualcan_channel(), BITRATE);
    const std::string channel = halvex::testing::virtualcan_channel_on(halvex::testing::free_tcp_port());
    try {
        (void)open_bus("virtualcan", channel, BITRATE);
        ADD_FAILURE() << "opened";
    } catch (const CanError& error) {
        // The length of the wait is left out of the comparison, so the timeout can change without
        // breaking the test.
        EXPECT_NE(std::string(error.what()).find(" did not connect within "), std::string::npos) << error.what();
    }
}

TEST(QtCanBusKinds, EveryPluginIsAKindAndSlcanStaysOurs) {
    const auto kinds = registered_bus_kinds();
    // Which plugins exist depends on the Qt installation, so the test walks through those found
    // and names only the kinds it requires by hand.
    for (const std::string& plugin : qt_canbus_kinds()) {
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), plugin), kinds.end()) << plugin;
    }
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "slcan"), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "virtualcan"), kinds.end());
}

TEST(QtCanBusChannels, ListsTheVirtualChannelsWithTheirDescription) {
    const auto listing = list_qt_canbus_channels("virtualcan");
    std::vector<std::string> virtual_channels;
    for (const auto& info : listing.channels) {
        // Entries of another kind are passed over, so the test holds whatever else the listing
        // contains.
        if (info.kind == "virtualcan") {
            virtual_channels.push_back(info.channel);
            EXPECT_EQ(info.description, "Qt Virtual CAN bus");
        }
    }
    EXPECT_EQ(virtual_channels, (std::vector<std::string>{"can0", "can1"}));
    // Problems are allowed, but each has to say which kind it concerns and what went wrong.
    for (const auto& problem : listing.problems) {
        EXPECT_FALSE(problem.kind.empty());
        EXPECT_FALSE(problem.text.empty());
    }
}

// What reception hands on, one kind of frame at a time.
struct ReceptionCase {
    const char* name;
    QCanBusFrame frame;
    bool delivered;
    // The count this frame has to raise, as a pointer to member, so that one loop can check a
    // different field for each case.
    std::uint64_t QtCanBusCounts::*counter;
};

QCanBusFrame qt_frame(QCanBusFrame::FrameType type, bool extended, QByteArray payload = QByteArray("\x01\x02", 2)) {
    QCanBusFrame frame(0x18FEF100, payload);
    frame.setFrameType(type);
    // Set explicitly after construction: the id needs more than the 11 bits of a standard one, so
    // the format must not be left to follow from it.
    frame.setExtendedFrameFormat(extended);
    return frame;
}

TEST(QtCanBusReception, HandsOnExtendedDataFramesOnlyAndCountsTheRest) {
    // Differs from the frame that is delivered in the echo flag alone, so the flag must be what
    // holds it back.
    QCanBusFrame echo = qt_frame(QCanBusFrame::DataFrame, true);
    echo.setLocalEcho(true);
    // Twelve bytes are more than the eight a classic CAN frame can carry.
    QCanBusFrame fd = qt_frame(QCanBusFrame::DataFrame, true, QByteArray(12, '\x05'));
    fd.setFlexibleDataRateFormat(true);
    const std::vector<ReceptionCase> cases{
        {"extended data", qt_frame(QCanBusFrame::DataFrame, true), true, &QtCanBusCounts::delivered},
        {"standard data", qt_frame(QCanBusFrame::DataFrame, false), false, &QtCanBusCounts::standard_frames},
        {"error", qt_frame(QCanBusFrame::ErrorFrame, true), false, &QtCanBusCounts::error_frames},
        {"remote", qt_frame(QCanBusFrame::RemoteRequestFrame, true, {}), false, &QtCanBusCounts::remote_frames},
        {"own echo", echo, false, &QtCanBusCounts::own_echoes},
        {"flexible data rate", fd, false, &QtCanBusCounts::other_frames},
        {"invalid", qt_frame(QCanBusFrame::InvalidFrame, true), false, &QtCanBusCounts::other_frames},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a count of 1 comes from this frame and not from an earlier case
        // that shares the counter, as the last two do.
        QtCanBusCounts counts;
        // The reception time is passed in, which lets the test compare the resulting timestamp
        // exactly.
        const auto accepted = accept_received(c.frame, 12.5, counts);
        EXPECT_EQ(accepted.has_value(), c.delivered) << c.name;
        EXPECT_EQ(counts.*c.counter, 1U) << c.name;
        if (accepted) {
            EXPECT_EQ(*accepted, extended_frame(0x18FEF100, {0x01, 0x02})) << c.name;
            EXPECT_EQ(accepted->timestamp, 12.5);
        }
    }
}

TEST(QtCanBusFrames, OutgoingFramesKeepIdFormatTypeAndPayload) {
    const QCanBusFrame data = to_qt_frame(extended_frame(0x18EA80B0, {0x01, 0xFF, 0x01}));
    EXPECT_EQ(data.frameId(), 0x18EA80B0U);
    EXPECT_TRUE(data.hasExtendedFrameFormat());
    EXPECT_EQ(data.frameType(), QCanBusFrame::DataFrame);
    // The payload has to end after the three bytes given by dlc and not run on through the rest of
    // the frame's data array.
    EXPECT_EQ(data.payload(), QByteArray("\x01\xFF\x01", 3));
    // The opposite in both respects, standard and remote, so a conversion that ignored either flag
    // would fail here.
    const QCanBusFrame remote = to_qt_frame(testing::remote_frame(testing::standard_frame(0x123, {}), 2));
    EXPECT_FALSE(remote.hasExtendedFrameFormat());
    EXPECT_EQ(remote.frameType(), QCanBusFrame::RemoteRequestFrame);
}

}  // namespace
}  // namespace halvex::can
