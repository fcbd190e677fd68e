// A stop signal is only noted: the program carries on and decides itself
// when and how to end.
#include <csignal>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <poll.h>
#endif

#include "core/stop_signals.hpp"

namespace halvex {
namespace {

#ifndef _WIN32
bool readable(int descriptor) {
    pollfd ready{descriptor, POLLIN, 0};
    return poll(&ready, 1, 0) == 1;
}
#endif

TEST(StopSignals, ARequestIsNotedAndTheFirstOneIsKept) {
#ifdef _WIN32
    GTEST_SKIP() << "the console's events cannot be raised from inside";
#else
    ASSERT_TRUE(install_stop_handlers());
    EXPECT_EQ(stop_signal(), 0);
    EXPECT_FALSE(readable(stop_request_descriptor()));
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(stop_signal(), SIGTERM);
    EXPECT_TRUE(readable(stop_request_descriptor()));
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_EQ(stop_signal(), SIGTERM) << "the first request is the one reported";
    drain_stop_requests();
    EXPECT_FALSE(readable(stop_request_descriptor()));
    EXPECT_STREQ(stop_signal_name(stop_signal()), "SIGTERM");
#endif
}

}  // namespace
}  // namespace halvex
