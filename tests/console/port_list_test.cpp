#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/port_list.hpp"

namespace halvex::console {
namespace {

TEST(PortLabel, ChannelIsEverythingBeforeTheSeparator) {
    EXPECT_EQ(channel_of_port_label("COM7  |  USB-CAN adapter "), "COM7");
    EXPECT_EQ(channel_of_port_label("/dev/ttyACM0  |  "), "/dev/ttyACM0");
    EXPECT_EQ(channel_of_port_label("N/A"), "N/A");
}

TEST(PortLabel, DescriptionWithoutParenthesisIsKeptWhole) {
    EXPECT_EQ(port_choices({{"/dev/ttyACM1", "CANable"}}), std::vector<std::string>{"/dev/ttyACM1  |  CANable"});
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
    [[nodiscard]] std::vector<PortInfo> listed() const {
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
    const std::vector<PortInfo> expected{{"/dev/ttyACM0", "CANable2 b158aa7 github.com x"},
                                         {"/dev/ttyACM1", "USB-CAN adapter"}};
    EXPECT_EQ(listed(), expected);
}

TEST_F(KernelTtyTree, NoTreeListsNothing) { EXPECT_TRUE(listed().empty()); }
#endif

}  // namespace
}  // namespace halvex::console
