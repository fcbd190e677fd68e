#include "ctl_ports.hpp"

#include <gtest/gtest.h>

#include "ctl_options.hpp"

namespace halvex::ctl {
namespace {

using app::PortInfo;

const PortInfo COM3{"COM3", "USB Serial Device (COM3)"};
const PortInfo COM7{"COM7", "USB-CAN adapter (COM7)"};
const PortInfo COM9{"COM9", "Second CAN adapter (COM9)"};
const PortInfo USB0{"/dev/ttyUSB0", "FTDI CAN cable"};

TEST(CtlPorts, ListsTheWindowsLabelsAndMarksItsPreselection) {
    EXPECT_EQ(port_lines({COM3, COM7, USB0}),
              (std::vector<std::string>{"  COM3  |  USB Serial Device ", "* COM7  |  USB-CAN adapter "}));
    EXPECT_EQ(port_lines({COM3}), (std::vector<std::string>{"* COM3  |  USB Serial Device "}));
    EXPECT_TRUE(port_lines({}).empty());
    EXPECT_TRUE(port_lines({USB0}).empty());
}

TEST(CtlPorts, OtherAdapterKindsAreListedAsTheOptionsThatOpenThem) {
    can::BusChannelListing listing;
    listing.channels = {{"socketcan", "can0", "Virtual CAN"}, {"peakcan", "usb0", ""}};
    listing.problems = {{"vectorcan", "driver library not found"}};
    EXPECT_EQ(bus_channel_lines(listing),
              (std::vector<std::string>{"  --interface socketcan --channel can0  |  Virtual CAN",
                                        "  --interface peakcan --channel usb0"}));
    EXPECT_TRUE(bus_channel_lines({}).empty());
}

struct ChoiceCase {
    const char* name;
    std::vector<PortInfo> ports;
    const char* chosen;  // nullptr: a usage error
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class CtlPortChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CtlPortChoice, TakesOnlyAPortBeyondDoubt) {
    const ChoiceCase& c = GetParam();
    if (c.chosen != nullptr) {
        EXPECT_EQ(unambiguous_port(c.ports), c.chosen);
        return;
    }
    try {
        (void)unambiguous_port(c.ports);
        FAIL() << "a port was chosen";
    } catch (const UsageError& error) {
        // The message lists the candidates so that the user can pick one.
        for (const auto& line : port_lines(c.ports)) {
            EXPECT_NE(std::string(error.what()).find(line), std::string::npos) << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CtlPortChoice,
    ::testing::Values(ChoiceCase{"one_plain_port", {COM3}, "COM3"},
                      ChoiceCase{"one_can_port_among_others", {COM3, COM7, USB0}, "COM7"},
                      ChoiceCase{"no_port", {}, nullptr}, ChoiceCase{"only_unlisted_ports", {USB0}, nullptr},
                      ChoiceCase{"two_plain_ports", {COM3, {"COM4", "USB Serial Device"}}, nullptr},
                      ChoiceCase{"two_can_ports", {COM7, COM3, COM9}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvex::ctl
