// The adapter registry's channel listing, and what the drivers' listers take
// from the system: the serial ports from the kernel's tty tree, the Qt
// SerialBus channels that are really there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "can/bus/bus_registry.hpp"
#include "can/bus/virtual_bus.hpp"
#include "can/drivers/qt_canbus_channels.hpp"
#include "can/drivers/serial_ports.hpp"

namespace halvex::can {
namespace {

std::vector<std::string> names_of(const BusChannelListing& listing) {
    std::vector<std::string> names;
    for (const auto& info : listing.channels) {
        names.push_back(info.kind + " " + info.channel);
    }
    return names;
}

BusOpener virtual_opener() {
    return [](const std::string& channel, std::uint32_t) { return open_virtual_bus(channel); };
}

TEST(BusRegistry, ListsEachKindsChannelsInTheOrderAskedWithTheirProblems) {
    register_bus_kind("test-first", virtual_opener(), [] { return BusChannelListing{{{"test-first", "a", ""}}, {}}; });
    register_bus_kind("test-second", virtual_opener(), [] {
        return BusChannelListing{{{"test-second", "b", ""}, {"test-second", "c", "its words"}},
                                 {{"test-second", "one channel could not be asked"}}};
    });
    register_bus_kind("test-unlisted", virtual_opener());
    const BusChannelListing listing =
        list_present_channels({"test-second", "test-unknown", "test-unlisted", "virtual", "test-first"});
    EXPECT_EQ(names_of(listing), (std::vector<std::string>{"test-second b", "test-second c", "test-first a"}));
    ASSERT_EQ(listing.problems.size(), 1u);
    EXPECT_EQ(listing.problems[0].kind, "test-second");
    EXPECT_EQ(names_of(list_present_channels_except("test-second")).size(),
              names_of(list_present_channels(registered_bus_kinds())).size() - 2);
}

// A finder stands for plugins that must be loaded to be named: listing the
// known kinds' channels does not run it, naming the kinds or opening one it
// finds does, once.
TEST(BusRegistry, FindsMoreKindsOnceAndOnlyWhenAskedForThem) {
    int runs = 0;
    register_bus_kind_finder([&runs] {
        ++runs;
        register_bus_kind("test-found", virtual_opener(), [] {
            return BusChannelListing{{{"test-found", "f", ""}}, {}};
        });
    });
    EXPECT_TRUE(list_present_channels({"test-found"}).channels.empty());
    EXPECT_EQ(runs, 0);
    EXPECT_NE(open_bus("test-found", "test-found-bus", 250000), nullptr);
    EXPECT_EQ(runs, 1);
    const std::vector<std::string> kinds = registered_bus_kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "test-found"), kinds.end());
    EXPECT_EQ(names_of(list_present_channels({"test-found"})), std::vector<std::string>{"test-found f"});
    EXPECT_EQ(runs, 1);
}

TEST(PresentChannels, AreThoseOfKindsThatCanMakeADeviceAndOfAServedVirtualBus) {
    BusChannelListing listing;
    listing.channels = {{"socketcan", "can0", ""},
                        {"virtualcan", "can0", "Qt Virtual CAN"},
                        {"peakcan", "usb0", ""},
                        {"virtualcan", "can1", ""},
                        {"tinycan", "can0.0", ""}};
    listing.problems = {{"peakcan", "PCAN library not found"}, {"peakcan", "PCAN library not found"}};
    const auto names_of = [](const BusChannelListing& present) {
        std::vector<std::string> names;
        for (const auto& info : present.channels) {
            names.push_back(info.kind + " " + info.channel);
        }
        return names;
    };
    int asked = 0;
    const auto probes = [&asked](bool server_answers) {
        return ChannelProbes{[&asked, server_answers] {
                                 ++asked;
                                 return server_answers;
                             },
                             [](const std::string& kind, const std::string&) { return kind != "tinycan"; }};
    };
    const auto without_server = present_channels(listing, probes(false));
    EXPECT_EQ(names_of(without_server), (std::vector<std::string>{"socketcan can0"}));
    EXPECT_EQ(without_server.problems.size(), 1u);
    EXPECT_EQ(names_of(present_channels(listing, probes(true))),
              (std::vector<std::string>{"socketcan can0", "virtualcan can0", "virtualcan can1"}));
    EXPECT_EQ(asked, 2);  // once a listing, not once a channel
    BusChannelListing no_virtual;
    no_virtual.channels = {{"socketcan", "can0", ""}};
    (void)present_channels(no_virtual, probes(false));
    EXPECT_EQ(asked, 2);  // no server to ask about without its channels
}

#ifdef __linux__
// A tree of the kernel's tty devices as Linux shows it, in a folder of the
// test's own, with udev's records beside it.
class KernelTtyTree : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(root); }

    // A tty whose device (when given) lies below devices/; its numbers go
    // into its "dev" file.
    void add_tty(const std::string& name, const std::string& numbers, const std::string& device = {}) {
        const auto tty = root / "class" / "tty" / name;
        std::filesystem::create_directories(tty);
        std::ofstream(tty / "dev") << numbers << "\n";
        if (!device.empty()) {
            std::filesystem::create_directories(root / "devices" / device);
            std::filesystem::create_directory_symlink(root / "devices" / device, tty / "device");
        }
    }
    void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    [[nodiscard]] std::vector<SerialPortInfo> listed() const {
        return list_kernel_tty_ports(root / "class" / "tty", root / "udev");
    }

    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("halvex_tty_tree_" + std::to_string(::getpid()));
};

TEST_F(KernelTtyTree, ListsAdapterNamedDevicesWithUdevsModelElseTheUsbProduct) {
    add_tty("ttyACM1", "166:1", "usb1/1-2/1-2:1.0");
    write(root / "udev" / "c166:1", "I:123\nE:ID_VENDOR=Acme\nE:ID_MODEL=USB-CAN_adapter\n");
    add_tty("ttyACM0", "166:0", "usb1/1-1/1-1:1.0");
    write(root / "devices" / "usb1" / "1-1" / "product", "  CANable2  b158aa7 github.com/x \n");
    add_tty("ttyACM2", "166:2");       // a name without a device behind it
    add_tty("tty5", "4:5");            // a virtual terminal
    add_tty("ttyS0", "4:64", "pnp0");  // a device, but not a name that carries an adapter
    const std::vector<SerialPortInfo> expected{{"/dev/ttyACM0", "CANable2 b158aa7 github.com x"},
                                               {"/dev/ttyACM1", "USB-CAN adapter"}};
    EXPECT_EQ(listed(), expected);
}

TEST_F(KernelTtyTree, NoTreeListsNothing) { EXPECT_TRUE(listed().empty()); }
#endif

}  // namespace
}  // namespace halvex::can
