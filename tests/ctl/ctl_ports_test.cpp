/*
 * Checks which serial ports and other CAN channels halvexctl offers, how it prints them as text
 * and JSON, and when it may pick a port without being told. The listing and choosing tests work on
 * made-up PortInfo values and need no hardware. The simulator tests build real folders, links and
 * a pseudo-terminal under the temporary directory, and collect both the ports offered and the
 * reasons for those left out. A refused choice must carry the same lines that the listing prints,
 * which ties the two together.
 */
#include "ctl_ports.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ctl_options.hpp"

#ifndef _WIN32
#include "can/pty_pair.hpp"
#endif

namespace halvex::ctl {
namespace {

using console::PortInfo;

// A port without "CAN" in its description, preselected only when no better one is there.
const PortInfo COM3{"COM3", "USB Serial Device (COM3)"};
// "CAN" in the description makes this the preferred port.
const PortInfo COM7{"COM7", "USB-CAN adapter (COM7)"};
const PortInfo COM9{"COM9", "Second CAN adapter (COM9)"};
// Speaks of CAN too, but is not a port that the listing shows, so it must be neither printed nor
// chosen.
const PortInfo USB0{"/dev/ttyUSB0", "FTDI CAN cable"};

TEST(CtlPorts, ListsTheWindowsLabelsAndMarksItsPreselection) {
    // The device moves to the front and its repetition in brackets is cut from the description,
    // which leaves the blank at the end of each label. The star marks the preselected port.
    EXPECT_EQ(port_lines({COM3, COM7, USB0}),
              (std::vector<std::string>{"  COM3  |  USB Serial Device ", "* COM7  |  USB-CAN adapter "}));
    EXPECT_EQ(port_lines({COM3}), (std::vector<std::string>{"* COM3  |  USB Serial Device "}));
    EXPECT_TRUE(port_lines({}).empty());
    EXPECT_TRUE(port_lines({USB0}).empty());
}

TEST(CtlPorts, OtherAdapterKindsAreListedAsTheOptionsThatOpenThem) {
    can::BusChannelListing listing;
    // The second channel has no description, so its line ends after the options, without a
    // separator.
    listing.channels = {{"socketcan", "can0", "Virtual CAN"}, {"peakcan", "usb0", ""}};
    // A driver that could not be asked adds no line here; the lines hold channels only.
    listing.problems = {{"vectorcan", "driver library not found"}};
    EXPECT_EQ(bus_channel_lines(listing),
              (std::vector<std::string>{"  --interface socketcan --channel can0  |  Virtual CAN",
                                        "  --interface peakcan --channel usb0"}));
    EXPECT_TRUE(bus_channel_lines({}).empty());
}

// One set of ports and the device that must be chosen from it; the name also becomes the test's
// name.
struct ChoiceCase {
    const char* name;
    std::vector<PortInfo> ports;
    const char* chosen;  // nullptr: a usage error
};

// googletest finds this by argument type and prints the name in place of the struct's raw bytes.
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
        // Fails when a port is returned where the choice was open.
        FAIL() << "a port was chosen";
    } catch (const UsageError& error) {
        // The message lists the candidates so that the user can pick one.
        for (const auto& line : port_lines(c.ports)) {
            // With no ports, or only unlisted ones, there are no lines to look for, and the case
            // checks just that UsageError is thrown.
            EXPECT_NE(std::string(error.what()).find(line), std::string::npos) << error.what();
        }
    }
}

// One listed port is enough, and so is one CAN port among plain ones. Two of the same rank are
// refused, even with a plain port between the two CAN ports. The last argument turns each case
// name into a test name, so names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlPortChoice,
    ::testing::Values(ChoiceCase{"one_plain_port", {COM3}, "COM3"},
                      ChoiceCase{"one_can_port_among_others", {COM3, COM7, USB0}, "COM7"},
                      ChoiceCase{"no_port", {}, nullptr}, ChoiceCase{"only_unlisted_ports", {USB0}, nullptr},
                      ChoiceCase{"two_plain_ports", {COM3, {"COM4", "USB Serial Device"}}, nullptr},
                      ChoiceCase{"two_can_ports", {COM7, COM3, COM9}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A temporary directory of simulator folders, removed at the end.
class SimulatorFolders : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(temporary); }
    // Removes the links themselves and not what they point at, so the terminal is untouched.
    void TearDown() override { std::filesystem::remove_all(temporary); }

    // A folder of the simulator's name with the given mode, holding a link
    // to target; returns the link's path.
    std::string add_folder(const std::string& name, mode_t mode, const std::filesystem::path& target) {
        const auto folder = temporary / name;
        // A new directory's mode is cut down by the umask, so the wanted mode is set by chmod
        // afterwards, once the link is in place.
        std::filesystem::create_directory(folder);
        std::filesystem::create_symlink(target, folder / "ttyACM-sim");
        ::chmod(folder.c_str(), mode);
        return (folder / "ttyACM-sim").string();
    }
    [[nodiscard]] std::vector<PortInfo> offered() {
        // The callback only adds entries, so those of an earlier call must go first.
        skipped.clear();
        return simulator_ports(temporary,
                               [this](const std::string& link, const std::string& why) { skipped[link] = why; });
    }

    // The process number keeps test programs that run at the same time out of each other's
    // folders.
    const std::filesystem::path temporary =
        std::filesystem::temp_directory_path() / ("halvexctl_ports_" + std::to_string(::getpid()));
    // A pseudo-terminal of this test's, as a running simulator holds one.
    can::testing::PtyPair terminal;
    // Link path to the reason it was left out, as the last offered() reported it.
    std::map<std::string, std::string> skipped;
};

TEST_F(SimulatorFolders, OffersALiveSimulatorsLinkAsTheDemoShowsIt) {
    const std::string link = add_folder("halvex-sim-live", 0700, terminal.slave_path());
    // Same link and same live terminal, but the folder lacks the simulator's name: it is passed
    // over without a reason, so skipped stays empty.
    std::filesystem::create_directory(temporary / "other-live");
    std::filesystem::create_symlink(terminal.slave_path(), temporary / "other-live" / "ttyACM-sim");
    const auto ports = offered();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].device, link);
    EXPECT_TRUE(skipped.empty());
    // As the demo's window shows it, and preselected for its "CAN".
    EXPECT_EQ(port_lines({COM3, ports[0]}),
              (std::vector<std::string>{"  COM3  |  USB Serial Device ", "* " + link + "  |  Simulated CAN adapter "}));
}

// Anyone may write into the temporary directory: a link planted there must
// never become the port that a configuration is written to.
TEST_F(SimulatorFolders, SkipsLinksThatAreNotOurOwnSimulatorsAndSaysWhy) {
    struct Case {
        const char* name;
        mode_t mode;
        std::filesystem::path target;
        const char* reason;
    };
    const std::filesystem::path regular_file = temporary / "plain-file";
    { std::ofstream(regular_file) << "not a terminal"; }
    // In each case one thing is wrong and the rest is in order, so the reason is certain. Mode
    // 01733 has the sticky bit, which stops others from deleting entries but not from adding them,
    // so it counts as writable. /dev/null is a character device as a terminal is, so being a
    // device is not enough. "gone" is never created, like the terminal of a simulator that has
    // ended.
    const Case cases[] = {
        {"halvex-sim-writable-by-all", 0777, terminal.slave_path(), "its folder is writable by others"},
        {"halvex-sim-writable-by-group", 0770, terminal.slave_path(), "its folder is writable by others"},
        {"halvex-sim-sticky-but-shared", 01733, terminal.slave_path(), "its folder is writable by others"},
        {"halvex-sim-null", 0700, "/dev/null", "it does not point at a pseudo-terminal"},
        {"halvex-sim-file", 0700, regular_file, "it does not point at a pseudo-terminal"},
        {"halvex-sim-ended", 0700, temporary / "gone", "it points nowhere"},
    };
    std::map<std::string, std::string> expected;
    for (const Case& c : cases) {
        expected[add_folder(c.name, c.mode, c.target)] = c.reason;
    }
    // A folder that is a link to a folder of ours is not the folder itself.
    const std::string good = add_folder("halvex-sim-good", 0700, terminal.slave_path());
    // Leads to the same good terminal by a second path; only the direct path may be offered.
    std::filesystem::create_directory_symlink(temporary / "halvex-sim-good", temporary / "halvex-sim-linked");
    expected[(temporary / "halvex-sim-linked" / "ttyACM-sim").string()] = "its folder is not a folder";
    const auto ports = offered();
    // Must stop the test on failure, as the next line reads the first element.
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].device, good);
    EXPECT_EQ(skipped, expected);
}

// Only root can give a folder to another user; as anyone else the case that
// matters most cannot be made.
TEST_F(SimulatorFolders, SkipsAFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const std::string link = add_folder("halvex-sim-evil", 0700, terminal.slave_path());
    constexpr uid_t NOBODY = 65534;
    // Mode and target are those of an accepted folder, so the owner alone decides. Root could
    // still read it, so it is not left out for lack of access.
    ASSERT_EQ(::lchown((temporary / "halvex-sim-evil").c_str(), NOBODY, NOBODY), 0);
    EXPECT_TRUE(offered().empty());
    EXPECT_EQ(skipped, (std::map<std::string, std::string>{{link, "its folder belongs to another user"}}));
}
#endif

TEST(CtlPorts, JsonFormsHoldEveryField) {
    // The label is the one from the text listing without its marker, which becomes the preselected
    // field; the unlisted port is absent here as well.
    EXPECT_EQ(ports_json({COM3, COM7, USB0}),
              R"([{"device": "COM3", "label": "COM3  |  USB Serial Device ", "preselected": false}, )"
              R"({"device": "COM7", "label": "COM7  |  USB-CAN adapter ", "preselected": true}])");
    EXPECT_EQ(ports_json({}), "[]");
    can::BusChannelListing listing;
    // A quote and a line break in a description must come out escaped, or the array would not be
    // valid JSON.
    listing.channels = {{"socketcan", "can0", "Say \"hi\"\n"}};
    EXPECT_EQ(bus_channels_json(listing),
              R"([{"interface": "socketcan", "channel": "can0", "description": "Say \"hi\"\n"}])");
}

}  // namespace
}  // namespace halvex::ctl
