/*
 * Pins both directions of the port label: device and description are joined by a bar with two
 * spaces on each side, and the channel is cut back out.
 */
#include <gtest/gtest.h>

#include "console/port_list.hpp"

namespace halvex::app {
namespace {

TEST(PortLabel, ChannelIsEverythingBeforeTheSeparator) {
    EXPECT_EQ(channel_of_port_label("COM7  |  USB-CAN adapter "), "COM7");
    EXPECT_EQ(channel_of_port_label("/dev/ttyACM0  |  "), "/dev/ttyACM0");
    EXPECT_EQ(channel_of_port_label("N/A"), "N/A");
}

TEST(PortLabel, DescriptionWithoutParenthesisIsKeptWhole) {
    EXPECT_EQ(port_choices({{"/dev/ttyACM1", "CANable"}}), std::vector<std::string>{"/dev/ttyACM1  |  CANable"});
}

}  // namespace
}  // namespace halvex::app
