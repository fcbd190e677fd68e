// halvex-sim's choice of another adapter kind on its command line: what it
// takes out of the arguments, what it refuses, and an adapter it cannot open.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "qt_bus_bridge.hpp"
#include "support/child_process.hpp"

namespace halvex::sim {
namespace {

// One command line and what should come of it. An empty kind means no adapter is chosen, and then
// channel is not compared; rest is what must remain of the arguments, in their old order.
struct OptionCase {
    std::vector<std::string> arguments;
    std::optional<std::string> kind;
    std::string channel;
    std::vector<std::string> rest;
};

TEST(BusInterfaceOption, TakesKindAndChannelAndLeavesTheRest) {
    const std::vector<OptionCase> cases{
        {{}, std::nullopt, "", {}},
        {{"--mode", "busy"}, std::nullopt, "", {"--mode", "busy"}},
        {{"--interface", "virtualcan"}, "virtualcan", "can0", {}},
        {{"--mode", "busy", "--channel", "tcp://127.0.0.1:4100/can1", "--interface", "virtualcan", "--timestamps"},
         "virtualcan",
         "tcp://127.0.0.1:4100/can1",
         {"--mode", "busy", "--timestamps"}},
    };
    // The cases are copied because take_bus_interface removes what it uses from the vector it is
    // given, and the table is const. The check on c.rest reads that changed copy.
    for (auto c : cases) {
        const auto chosen = take_bus_interface(c.arguments);
        // An ASSERT, since the block below dereferences c.kind whenever something was chosen.
        ASSERT_EQ(chosen.has_value(), c.kind.has_value());
        if (chosen) {
            EXPECT_EQ(chosen->kind, *c.kind);
            EXPECT_EQ(chosen->channel, c.channel);
        }
        EXPECT_EQ(c.arguments, c.rest);
    }
}

TEST(BusInterfaceOption, RefusesAMissingValueOrAChannelAlone) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--interface"}, "--interface needs a value."},
        {{"--interface", "virtualcan", "--channel"}, "--channel needs a value."},
        {{"--channel", "can0"}, "--channel needs --interface."},
    };
    for (auto [arguments, text] : cases) {
        try {
            (void)take_bus_interface(arguments);
            // Reached only when nothing was thrown; the text then names the case that got through.
            ADD_FAILURE() << text;
        } catch (const InvalidValueError& error) {
            EXPECT_EQ(error.what(), text);
        }
    }
}

TEST(BusInterfaceOption, AnAdapterThatCannotBeOpenedEndsTheProgramWithStatus1) {
    const auto run = halvex::testing::run_to_end(HALVEX_SIM_PATH, {"--interface", "virtualcan", "--channel", "can7"});
    // Status 1 keeps a failed opening apart from a bad argument, which ends the program with 2.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.empty()) << run.output;
}

}  // namespace
}  // namespace halvex::sim
