/*
 * Opens several nodes of the virtual bus in one process and checks who receives a frame, in which
 * order and on which thread. Nodes opened with the same channel name hear each other, but not
 * themselves. Frames arrive on a reception thread of the receiving node, so the tests wait on a
 * FrameCollector before they compare. A shutdown ends both directions for a node: later sends
 * throw and later frames do not reach it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "can/bus/bus.hpp"
#include "can/bus/wall_clock.hpp"
#include "can/frame_collector.hpp"
#include "core/errors.hpp"

namespace halvex::can {
namespace {

using testing::extended_frame;
using testing::FrameCollector;

class VirtualBusTest : public ::testing::Test {
protected:
    // Calls without an argument meet on one shared channel. Tests that use a name of their own
    // pass it to every node that should take part.
    std::unique_ptr<Bus> node(const std::string& channel = "vbus-test") { return open_bus("virtual", channel, 250000); }
};

TEST_F(VirtualBusTest, FrameReachesEveryOtherNodeButNotTheSender) {
    // Declared before the nodes and so destroyed after them: a reception thread still at work must
    // not find its collector gone.
    FrameCollector at_sender, at_first, at_second;
    auto sender = node();
    auto first = node();
    auto second = node();
    sender->set_receiver(at_sender.receiver());
    first->set_receiver(at_first.receiver());
    second->set_receiver(at_second.receiver());

    // Taken before the send, so the arrival time can be bracketed between this value and the clock
    // at the check.
    const double before = wall_clock_seconds();
    const CanFrame frame = extended_frame(0x18EA80B0, {0x01, 0xFF, 0x01});
    sender->send(frame);
    // A frame back from another node shows the sender's own frame did not come round first.
    first->send(extended_frame(0x18EEFF80, {1, 2, 3, 4, 5, 6, 7, 8}));

    for (FrameCollector* collector : {&at_first, &at_second}) {
        auto frames = collector->wait_for(1);
        // At least one, not exactly one: the second node also hears the frame sent by the first
        // and may hold both by now.
        ASSERT_GE(frames.size(), 1U);
        EXPECT_EQ(frames[0], frame);
        EXPECT_GE(frames[0].timestamp, before);
        EXPECT_LE(frames[0].timestamp, wall_clock_seconds());
    }
    auto at_sender_frames = at_sender.wait_for(1);
    ASSERT_EQ(at_sender_frames.size(), 1U);
    EXPECT_EQ(at_sender_frames[0].id, 0x18EEFF80U);
    EXPECT_EQ(at_second.wait_for(2).size(), 2U);
}

TEST_F(VirtualBusTest, ChannelsAreSeparate) {
    FrameCollector at_a, at_b;
    auto on_a = node("vbus-a");
    auto also_on_a = node("vbus-a");
    auto on_b = node("vbus-b");
    also_on_a->set_receiver(at_a.receiver());
    on_b->set_receiver(at_b.receiver());

    on_a->send(extended_frame(0x100, {1}));
    // Sent between the two frames on the other channel, so a leak would put 0x200 in second place
    // there.
    on_b->send(extended_frame(0x200, {2}));
    on_a->send(extended_frame(0x300, {3}));

    auto frames = at_a.wait_for(2);
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].id, 0x100U);
    EXPECT_EQ(frames[1].id, 0x300U);
    EXPECT_TRUE(at_b.frames().empty());
}

TEST_F(VirtualBusTest, FramesFromSeveralThreadsArriveInOneOrderAtEveryNode) {
    constexpr int SENDERS = 4;
    constexpr int PER_SENDER = 500;
    FrameCollector at_first, at_second;
    std::vector<std::unique_ptr<Bus>> senders;
    for (int i = 0; i < SENDERS; ++i) {
        senders.push_back(node("vbus-order"));
    }
    auto first = node("vbus-order");
    auto second = node("vbus-order");
    first->set_receiver(at_first.receiver());
    second->set_receiver(at_second.receiver());

    std::vector<std::thread> threads;
    for (int s = 0; s < SENDERS; ++s) {
        // s is copied because the loop goes on changing it. The rest is taken by reference, which
        // holds because the threads are joined before those objects end.
        threads.emplace_back([&, s] {
            for (int n = 0; n < PER_SENDER; ++n) {
                // The ID names the sender and two data bytes carry the count, low byte first,
                // since 499 does not fit in one. n = 300 goes out as 0x2C, 0x01 and is read back
                // as 44 + 256.
                senders[s]->send(extended_frame(static_cast<std::uint32_t>(s), {static_cast<std::uint8_t>(n & 0xFF),
                                                                                static_cast<std::uint8_t>(n >> 8)}));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    const auto total = static_cast<std::size_t>(SENDERS * PER_SENDER);
    auto frames = at_first.wait_for(total);
    ASSERT_EQ(frames.size(), total);
    // The threads may interleave in whatever way they like, but both nodes must have seen the same
    // interleaving.
    EXPECT_EQ(at_second.wait_for(total), frames);
    // Each sender's frames keep their own order.
    std::array<int, SENDERS> next{};
    for (const auto& frame : frames) {
        const int n = frame.data[0] | (frame.data[1] << 8);
        // Compares with the number due from this sender, then moves it on. A lost, doubled or
        // swapped frame breaks the match. The IDs run from 0 to 3 and so fit the array.
        EXPECT_EQ(n, next[frame.id]++);
    }
    // Delivered on the node's own reception thread, one thread for all frames.
    const auto threads_seen = at_first.threads();
    EXPECT_NE(threads_seen.front(), std::this_thread::get_id());
    EXPECT_EQ(std::count(threads_seen.begin(), threads_seen.end(), threads_seen.front()),
              static_cast<std::ptrdiff_t>(threads_seen.size()));
}

TEST_F(VirtualBusTest, SendAfterShutdownThrowsAndShutdownTwiceIsHarmless) {
    auto bus = node();
    bus->shutdown();
    EXPECT_THROW(bus->send(extended_frame(0x1, {})), CanError);
    EXPECT_NO_THROW(bus->shutdown());
}

TEST_F(VirtualBusTest, NodesComeAndGo) {
    FrameCollector at_stays, at_leaves;
    auto stays = node("vbus-churn");
    stays->set_receiver(at_stays.receiver());
    for (std::uint32_t i = 0; i < 20; ++i) {
        auto passing = node("vbus-churn");
        passing->send(extended_frame(i, {}));
        // Even nodes leave through shutdown(), odd ones just by being destroyed at the end of the
        // pass. In both cases the frame sent right before must still arrive.
        if (i % 2 == 0) {
            passing->shutdown();
        }
    }
    auto frames = at_stays.wait_for(20);
    ASSERT_EQ(frames.size(), 20U);
    EXPECT_EQ(frames.back().id, 19U);

    // A node that left no longer receives; the others still do.
    auto leaves = node("vbus-churn");
    leaves->set_receiver(at_leaves.receiver());
    leaves->shutdown();
    auto late = node("vbus-churn");
    late->send(extended_frame(0x77, {}));
    // Waiting here first lets the late frame go round before the collector of the departed node is
    // checked for silence.
    EXPECT_EQ(at_stays.wait_for(21).size(), 21U);
    EXPECT_TRUE(at_leaves.frames().empty());
}

TEST_F(VirtualBusTest, ReceiverMayBeReplacedAndMayShutTheNodeDownItself) {
    FrameCollector first, second;
    std::atomic<bool> shut{false};
    auto sender = node("vbus-replace");
    auto receiver = node("vbus-replace");
    receiver->set_receiver(first.receiver());
    sender->send(extended_frame(1, {}));
    ASSERT_EQ(first.wait_for(1).size(), 1U);
    receiver->set_receiver(second.receiver());
    sender->send(extended_frame(2, {}));
    ASSERT_EQ(second.wait_for(1).size(), 1U);
    // Still one: the second frame went to the new receiver alone.
    EXPECT_EQ(first.frames().size(), 1U);

    // Runs on the node's reception thread, so shutdown() is called from the very thread it has to
    // end. It must return rather than wait for that thread, or the flag is not set.
    receiver->set_receiver([&](const CanFrame&) {
        receiver->shutdown();
        shut = true;
    });
    sender->send(extended_frame(3, {}));
    const auto deadline = std::chrono::steady_clock::now() + testing::ARRIVAL_DEADLINE;
    // The deadline turns a flag that is not set into a failed check below instead of an endless
    // loop.
    while (!shut && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(shut);
    EXPECT_THROW(receiver->send(extended_frame(4, {})), CanError);
}

TEST_F(VirtualBusTest, InvalidFramesAndKindsAreRefused) {
    auto bus = node();
    CanFrame too_long = extended_frame(1, {});
    too_long.dlc = 9;
    EXPECT_THROW(bus->send(too_long), InvalidValueError);
    // 0x800 is a valid extended ID but needs twelve bits, so clearing the flag is enough to make
    // the frame invalid.
    CanFrame wide_standard = extended_frame(0x800, {});
    wide_standard.extended = false;
    EXPECT_THROW(bus->send(wide_standard), InvalidValueError);
    EXPECT_THROW(bus->send(extended_frame(0x20000000, {})), InvalidValueError);
    // Here the refusal comes from opening, before there is a node to send on.
    EXPECT_THROW(open_bus("pcan", "x", 250000), InvalidValueError);
}

}  // namespace
}  // namespace halvex::can
