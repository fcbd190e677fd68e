/*
 * Checks port labels in both directions, from a label back to its channel and from a port to its
 * label, and that the ports offered are those which the lister registered for the serial kind
 * returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "can/bus/bus_registry.hpp"
#include "console/port_list.hpp"

namespace halvex::console {
namespace {

TEST(PortLabel, ChannelIsEverythingBeforeTheSeparator) {
    EXPECT_EQ(channel_of_port_label("COM7  |  USB-CAN adapter "), "COM7");
    EXPECT_EQ(channel_of_port_label("/dev/ttyACM0  |  "), "/dev/ttyACM0");
    EXPECT_EQ(channel_of_port_label("N/A"), "N/A");
}

// The window and halvexctl offer what the registry's serial kind lists.
TEST(SystemPorts, AreTheChannelsOfTheSerialKind) {
    // The opener may return null because listing opens no bus. Both channels must come through in
    // the lister's order, COM7 before COM3, and the empty description must stay empty.
    can::register_bus_kind(
        can::SLCAN_KIND, [](const std::string&, std::uint32_t) -> std::unique_ptr<can::Bus> { return nullptr; },
        [] {
            return can::BusChannelListing{
                {{can::SLCAN_KIND, "COM7", "USB-CAN adapter (COM7)"}, {can::SLCAN_KIND, "COM3", ""}}, {}};
        });
    EXPECT_EQ(list_system_ports(), (std::vector<PortInfo>{{"COM7", "USB-CAN adapter (COM7)"}, {"COM3", ""}}));
}

TEST(PortLabel, DescriptionWithoutParenthesisIsKeptWhole) {
    EXPECT_EQ(port_choices({{"/dev/ttyACM1", "CANable"}}), std::vector<std::string>{"/dev/ttyACM1  |  CANable"});
}

}  // namespace
}  // namespace halvex::console
