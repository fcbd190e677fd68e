/*
 * Checks how ports and CAN channels are found, filtered, printed and chosen. Serial ports pass
 * through port_lines for display and unambiguous_port for the choice made without the user, which
 * is stricter than the display's preselection mark. Channels of other adapter kinds are first
 * reduced by present_channels, then written as text or JSON. The tests feed made-up listings and
 * probes, except the simulator test, which builds real directories and links under the temporary
 * directory.
 */
#include "ctl_ports.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "ctl_options.hpp"

namespace halvex::ctl {
namespace {

using app::PortInfo;

// The labels decide the outcomes below: COM7 and COM9 speak of CAN, COM3 does not, and USB0 is
// left out of the list although its label says CAN.
const PortInfo COM3{"COM3", "USB Serial Device (COM3)"};
const PortInfo COM7{"COM7", "USB-CAN adapter (COM7)"};
const PortInfo COM9{"COM9", "Second CAN adapter (COM9)"};
const PortInfo USB0{"/dev/ttyUSB0", "FTDI CAN cable"};

TEST(CtlPorts, ListsTheWindowsLabelsAndMarksItsPreselection) {
    // The "(COM3)" at the end of the label is cut off, since the device name already stands in
    // front, and the space before it remains. The mark goes to COM7 for its "CAN" although COM3
    // comes first; a lone plain port gets the mark as well.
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
    // An empty description drops its separator too, and the entry under problems adds no line.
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

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class CtlPortChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CtlPortChoice, TakesOnlyAPortBeyondDoubt) {
    const ChoiceCase& c = GetParam();
    if (c.chosen != nullptr) {
        EXPECT_EQ(unambiguous_port(c.ports), c.chosen);
        return;
    }
    // Caught by hand because the message is examined as well as the type. FAIL returns from the
    // test instead of throwing, so it does not end up in the catch below.
    try {
        (void)unambiguous_port(c.ports);
        FAIL() << "a port was chosen";
    } catch (const UsageError& error) {
        // The message lists the candidates so that the user can pick one.
        for (const auto& line : port_lines(c.ports)) {
            // With no listed port the loop has nothing to look for, so "no_port" and
            // "only_unlisted_ports" check the exception alone.
            EXPECT_NE(std::string(error.what()).find(line), std::string::npos) << error.what();
        }
    }
}

// The last argument turns each case's name into the end of its test name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlPortChoice,
    ::testing::Values(ChoiceCase{"one_plain_port", {COM3}, "COM3"},
                      ChoiceCase{"one_can_port_among_others", {COM3, COM7, USB0}, "COM7"},
                      ChoiceCase{"no_port", {}, nullptr}, ChoiceCase{"only_unlisted_ports", {USB0}, nullptr},
                      ChoiceCase{"two_plain_ports", {COM3, {"COM4", "USB Serial Device"}}, nullptr},
                      ChoiceCase{"two_can_ports", {COM7, COM3, COM9}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CtlPorts, ListsOnlyChannelsThatAreThere) {
    can::BusChannelListing listing;
    // Each entry meets a different rule: peakcan is dropped because its kind has a problem
    // reported, although the probe accepts it; tinycan is dropped by the probe; the virtualcan
    // pair depends on the server's answer; socketcan stays throughout.
    listing.channels = {{"socketcan", "can0", ""},
                        {"virtualcan", "can0", "Qt Virtual CAN"},
                        {"peakcan", "usb0", ""},
                        {"virtualcan", "can1", ""},
                        {"tinycan", "can0.0", ""}};
    listing.problems = {{"peakcan", "PCAN library not found"}, {"peakcan", "PCAN library not found"}};
    const auto names_of = [](const can::BusChannelListing& present) {
        std::vector<std::string> names;
        for (const auto& info : present.channels) {
            names.push_back(info.kind + " " + info.channel);
        }
        return names;
    };
    int asked = 0;
    const auto probes = [&asked](bool server_answers) {
        // The answer is captured by value because the parameter is gone once probes returns; the
        // counter is captured by reference so that calls from all listings add up.
        return ChannelProbes{[&asked, server_answers] {
                                 ++asked;
                                 return server_answers;
                             },
                             [](const std::string& kind, const std::string&) { return kind != "tinycan"; }};
    };
    const auto without_server = present_channels(listing, probes(false));
    EXPECT_EQ(names_of(without_server), (std::vector<std::string>{"socketcan can0"}));
    // The same problem was entered twice above and is reported once.
    EXPECT_EQ(without_server.problems.size(), 1u);
    EXPECT_EQ(names_of(present_channels(listing, probes(true))),
              (std::vector<std::string>{"socketcan can0", "virtualcan can0", "virtualcan can1"}));
    // Two listings with two virtualcan channels each would give 4 if every channel asked.
    EXPECT_EQ(asked, 2);  // once a listing, not once a channel
    can::BusChannelListing no_virtual;
    no_virtual.channels = {{"socketcan", "can0", ""}};
    (void)present_channels(no_virtual, probes(false));
    EXPECT_EQ(asked, 2);  // no server to ask about without its channels
}

TEST(CtlPorts, FindsRunningSimulatorsByTheirPortLink) {
#ifdef _WIN32
    GTEST_SKIP() << "simulators link a pseudo-terminal, which Windows does not have";
#endif
    // The process id keeps test processes that run side by side out of each other's directories.
    const auto temporary = std::filesystem::temp_directory_path() / ("halvexctl_ports_" + std::to_string(::getpid()));
    std::filesystem::create_directories(temporary / "halvex-sim-live");
    std::filesystem::create_directories(temporary / "halvex-sim-ended");
    std::filesystem::create_directories(temporary / "other-live");
    // /dev/null stands in for a live terminal, as the link only needs a target that exists. The
    // second link dangles, as after a simulator that has ended, and the third is sound but lies in
    // a directory without the "halvex-sim-" prefix.
    std::filesystem::create_symlink("/dev/null", temporary / "halvex-sim-live" / "ttyACM-sim");
    std::filesystem::create_symlink(temporary / "gone", temporary / "halvex-sim-ended" / "ttyACM-sim");
    std::filesystem::create_symlink("/dev/null", temporary / "other-live" / "ttyACM-sim");
    const auto ports = simulator_ports(temporary);
    // Removed before the assertions, since a failing ASSERT_EQ returns at once and would leave the
    // directory behind. remove_all deletes the links themselves and does not follow them.
    std::filesystem::remove_all(temporary);
    ASSERT_EQ(ports.size(), 1u);
    // The device is the path of the link, not the /dev/null it leads to.
    EXPECT_EQ(ports[0].device, (temporary / "halvex-sim-live" / "ttyACM-sim").string());
    // As the demo's window shows it, and preselected for its "CAN".
    EXPECT_EQ(port_lines({COM3, ports[0]}),
              (std::vector<std::string>{"  COM3  |  USB Serial Device ",
                                        "* " + ports[0].device + "  |  Simulated CAN adapter "}));
}

TEST(CtlPorts, JsonFormsHoldEveryField) {
    EXPECT_EQ(ports_json({COM3, COM7, USB0}),
              R"([{"device": "COM3", "label": "COM3  |  USB Serial Device ", "preselected": false}, )"
              R"({"device": "COM7", "label": "COM7  |  USB-CAN adapter ", "preselected": true}])");
    EXPECT_EQ(ports_json({}), "[]");
    can::BusChannelListing listing;
    listing.channels = {{"socketcan", "can0", "Say \"hi\"\n"}};
    EXPECT_EQ(bus_channels_json(listing),
              R"([{"interface": "socketcan", "channel": "can0", "description": "Say \"hi\"\n"}])");
}

}  // namespace
}  // namespace halvex::ctl
