// The bound on an adapter's opening: an opening that does not return is
// given up on in time, and the thread left inside it neither reports a
// failure nor keeps the device open when its opening ends at last. Each test
// that leaves a thread stuck for good also checks, by ending, that the
// program's end does not wait for it.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "can/blocking_open_bus.hpp"
#include "can/bus/worker_thread.hpp"
#include "core/errors.hpp"
#include "support/failure_recorder.hpp"
#include "support/wait_until.hpp"

namespace halvex::can::test {
namespace {

using namespace std::chrono_literals;

constexpr auto BOUND = 200ms;

class AdapterOpenBound : public ::testing::Test {
protected:
    // Opens with BOUND and expects the opening to be given up on.
    std::string given_up_error() {
        try {
            BlockingOpenBus bus(gate, "ttyX", BOUND);
        } catch (const CanError& error) {
            return error.what();
        }
        ADD_FAILURE() << "opened";
        return {};
    }

    std::shared_ptr<OpeningGate> gate = std::make_shared<OpeningGate>();
    halvex::testing::FailureRecorder failures;
    const std::size_t left_behind_before = threads_left_behind();
};

TEST_F(AdapterOpenBound, AnOpeningThatNeverReturnsIsGivenUpNamingWhatItWasDoing) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(given_up_error(),
              "The test bus on 'ttyX' did not open within 0.2 s: it was still opening the test device.");
    // Generous for a loaded machine; without the bound it would never return.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(threads_left_behind(), left_behind_before + 1);
    EXPECT_EQ(failures.count(), 0U);
}

TEST_F(AdapterOpenBound, AnOpeningThatEndsAfterItWasGivenUpClosesTheDeviceAtOnce) {
    (void)given_up_error();
    gate->let_open();
    EXPECT_TRUE(halvex::testing::wait_until([&] { return gate->released.load(); }));
    EXPECT_TRUE(halvex::testing::wait_until([&] { return threads_left_behind() == left_behind_before; }));
    EXPECT_EQ(failures.count(), 0U);
}

TEST_F(AdapterOpenBound, AnOpeningWithinTheBoundOpens) {
    gate->let_open();
    BlockingOpenBus bus(gate, "ttyX", 30s);
    EXPECT_FALSE(gate->released);
    bus.shutdown();
    EXPECT_TRUE(gate->released);
    EXPECT_EQ(threads_left_behind(), left_behind_before);
}

}  // namespace
}  // namespace halvex::can::test
