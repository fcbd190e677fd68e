// The demo's command line.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "demo_options.hpp"
#include "demo_ports.hpp"

namespace halvex::demo {
namespace {

TEST(DemoOptions, ChoosesTheSimulatorsModeOrAnExternalPort) {
    EXPECT_EQ(parse_demo_command_line({}).simulator.fault, sim::Fault::NONE);
    EXPECT_FALSE(parse_demo_command_line({}).external_port);
    EXPECT_EQ(parse_demo_command_line({"--sim-mode", "busy"}).simulator.fault, sim::Fault::BUSY);
    EXPECT_EQ(parse_demo_command_line({"--sim-mode", "write-einval"}).simulator.fault, sim::Fault::WRITE_EINVAL);
    EXPECT_EQ(parse_demo_command_line({"--port", "/dev/pts/7"}).external_port, "/dev/pts/7");
    EXPECT_TRUE(parse_demo_command_line({"--help"}).help);
    EXPECT_TRUE(parse_demo_command_line({"--version"}).version);
}

TEST(DemoOptions, RejectsWhatItCannotDo) {
    // The first and third lists lack an option's value, the second names an unknown mode and the
    // fourth an unknown option. The last pairs two options that each parse on their own, so it is
    // their combination that is refused.
    const std::vector<std::vector<std::string>> bad{
        {"--sim-mode"}, {"--sim-mode", "noisy"}, {"--port"}, {"--verbose"}, {"--sim-mode", "busy", "--port", "/dev/x"}};
    for (const auto& arguments : bad) {
        EXPECT_THROW((void)parse_demo_command_line(arguments), InvalidValueError)
            << ::testing::PrintToString(arguments);
    }
}

TEST(DemoPorts, AnExternalPathIsOfferedUnderANameThePickerLists) {
    EXPECT_TRUE(listed_by_port_picker("/dev/ttyACM0"));
    EXPECT_TRUE(listed_by_port_picker("COM7"));
    EXPECT_FALSE(listed_by_port_picker("/dev/pts/7"));
    // Declared outside the block so that the path can still be checked once the link object is
    // destroyed.
    std::string link_path;
    {
        const AcceptedPortName link("/dev/null");
        link_path = link.path();
        EXPECT_TRUE(listed_by_port_picker(link_path));
        EXPECT_EQ(std::filesystem::read_symlink(link_path), "/dev/null");
    }
    // symlink_status looks at the link itself and not at its target, so a link left behind would
    // be found even if it led nowhere.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link_path)));
}

TEST(DemoPorts, TheDemoAdapterComesLastAndIsPreselected) {
    const auto ports = demo_port_lister("/tmp/x/ttyACM-sim", "Simulated CAN adapter (halvex-sim)")();
    // back() on an empty list is undefined, so the test has to end here when nothing is listed.
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.back().device, "/tmp/x/ttyACM-sim");
    const auto choices = console::port_choices(ports);
    // The description loses its "(halvex-sim)" but keeps the space before it, hence the blank at
    // the end.
    EXPECT_EQ(choices.at(console::preferred_port_index(choices)), "/tmp/x/ttyACM-sim  |  Simulated CAN adapter ");
}

}  // namespace
}  // namespace halvex::demo
