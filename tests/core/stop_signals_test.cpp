// A stop signal is only noted: the program carries on and decides itself
// when and how to end.
#include <csignal>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#endif

#include "core/stop_signals.hpp"

namespace halvex {
namespace {

#ifndef _WIN32
// The time-out of 0 makes poll return at once, so a descriptor with nothing in it gives false
// instead of blocking the test.
bool readable(int descriptor) {
    pollfd ready{descriptor, POLLIN, 0};
    return poll(&ready, 1, 0) == 1;
}
#endif

#ifdef _WIN32

// Wine cannot raise the console's events (docs/BUILDING.md); what the handler
// does with each is asked of it directly.
struct ConsoleEventCase {
    const char* name;
    DWORD event;
    // 0 means that the event stands for no signal.
    int signal_number;
};

void PrintTo(const ConsoleEventCase& c, std::ostream* out) { *out << c.name; }

class ConsoleEvents : public ::testing::TestWithParam<ConsoleEventCase> {};

TEST_P(ConsoleEvents, StandForTheirSignal) {
    EXPECT_EQ(console_event_signal(GetParam().event), GetParam().signal_number);
}

INSTANTIATE_TEST_SUITE_P(Every, ConsoleEvents,
                         ::testing::Values(ConsoleEventCase{"CtrlC", CTRL_C_EVENT, SIGINT},
                                           ConsoleEventCase{"CtrlBreak", CTRL_BREAK_EVENT, SIGINT},
                                           ConsoleEventCase{"Close", CTRL_CLOSE_EVENT, SIGTERM},
                                           ConsoleEventCase{"Logoff", CTRL_LOGOFF_EVENT, SIGTERM},
                                           ConsoleEventCase{"Shutdown", CTRL_SHUTDOWN_EVENT, SIGTERM},
                                           // Not a stop request: left to the next handler.
                                           ConsoleEventCase{"NotAStopRequest", 7, 0}),
                         [](const ::testing::TestParamInfo<ConsoleEventCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(StopSignals, AConsoleEventIsNotedToldToTheListenerAndTheFirstOneIsKept) {
    ASSERT_TRUE(install_stop_handlers());
    // Holds only while the process has noted no stop yet, because the first request is kept from
    // then on.
    EXPECT_EQ(stop_signal(), 0);
    int told = 0;
    set_stop_listener([&told] { ++told; });
    EXPECT_TRUE(take_console_event(CTRL_CLOSE_EVENT));
    EXPECT_EQ(stop_signal(), SIGTERM);
    EXPECT_EQ(told, 1);
    // A later event still counts as handled and still calls the listener; only the noted signal
    // stays as it was, SIGTERM and not SIGINT.
    EXPECT_TRUE(take_console_event(CTRL_C_EVENT));
    EXPECT_EQ(stop_signal(), SIGTERM) << "the first request is the one reported";
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(take_console_event(7));
    EXPECT_EQ(told, 2);
    // The listener holds a reference to the local told, so it is taken out before the test
    // returns.
    set_stop_listener(nullptr);
    EXPECT_STREQ(stop_signal_name(stop_signal()), "SIGTERM");
}

#else

TEST(StopSignals, ARequestIsNotedAndTheFirstOneIsKept) {
    ASSERT_TRUE(install_stop_handlers());
    // The noted signal belongs to the process, so this needs one in which no stop has been
    // requested before.
    EXPECT_EQ(stop_signal(), 0);
    EXPECT_FALSE(readable(stop_request_descriptor()));
    // raise returns after the handler has run, so the next lines can check its effect without
    // waiting.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(stop_signal(), SIGTERM);
    EXPECT_TRUE(readable(stop_request_descriptor()));
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_EQ(stop_signal(), SIGTERM) << "the first request is the one reported";
    // Draining empties the descriptor but does not forget the request: the name is still SIGTERM
    // afterwards.
    drain_stop_requests();
    EXPECT_FALSE(readable(stop_request_descriptor()));
    EXPECT_STREQ(stop_signal_name(stop_signal()), "SIGTERM");
}

#endif

}  // namespace
}  // namespace halvex
