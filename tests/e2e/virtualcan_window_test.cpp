// The window on Qt's virtual CAN bus: halvex-sim in a process of its own
// hosts the bus on a loopback port of this test's own; the window offers the
// channel once its server answers, and START, READ, WRITE and STOP go
// through that entry of the port list.
#include <chrono>
#include <memory>

#include <QComboBox>
#include <QTest>

#include "can/drivers/qt_canbus_channels.hpp"
#include "e2e/rig_fixture.hpp"
#include "support/child_process.hpp"
#include "support/heard_nodes_line.hpp"
#include "support/virtualcan_channel.hpp"

namespace halvex::app::test {
namespace {

using halvex::testing::ChildProcess;

class WindowOnVirtualCan : public RigTest {
protected:
    void SetUp() override {
        bus_channel_lister = [this] {
            std::vector<can::BusChannelInfo> channels;
            if (can::virtualcan_server_answers(channel, std::chrono::seconds(2))) {
                channels.push_back({"virtualcan", channel, "Qt Virtual CAN bus"});
            }
            return channels;
        };
    }
    void TearDown() override {
        RigTest::TearDown();
        bus_process.reset();
    }

    void start_bus_simulator() {
        bus_process = std::make_unique<ChildProcess>(
            HALVEX_SIM_PATH, std::vector<std::string>{"--interface", "virtualcan", "--channel", channel});
        ASSERT_EQ(bus_process->read_line(), channel);
    }

    // A press on the picker refreshes its list, as before it opens.
    void refresh_port_list() const {
        QTest::mousePress(window->port_picker(), Qt::LeftButton);
        window->port_picker()->hidePopup();
    }

    const std::string channel = halvex::testing::virtualcan_channel_on(halvex::testing::free_tcp_port());
    std::unique_ptr<ChildProcess> bus_process;
};

TEST_F(WindowOnVirtualCan, StartReadWriteAndStopGoThroughThePortListsEntry) {
    open_window();
    EXPECT_EQ(window->port_picker()->currentText(), "N/A") << "offered before its server answers";

    start_bus_simulator();
    refresh_port_list();
    const QString entry = QString::fromStdString("virtualcan " + channel + "  |  Qt Virtual CAN bus");
    ASSERT_EQ(window->port_picker()->currentText(), entry);

    click(window->start_stop_button());
    ASSERT_TRUE(window->is_running());
    EXPECT_EQ(log.shown_texts(), (std::vector<std::string>{"CAN interface opened", "Configuration read successfully",
                                                           "Controller 128: " + halvex::testing::SIM_CONTROLLER_NAME}));
    expect_connected();
    EXPECT_EQ(picker_text(FUSE_PICKER), "20 [A]");

    log.mark();
    choose(FUSE_PICKER, "30 [A]");
    click(window->write_button());
    ASSERT_TRUE(wait_until([this] { return log.contains("Configuration written and verified successfully"); }));

    log.mark();
    choose(FUSE_PICKER, "10 [A]");
    click(window->read_button());
    EXPECT_EQ(log.shown_texts(), std::vector<std::string>{"Configuration read successfully"});
    EXPECT_EQ(picker_text(FUSE_PICKER), "30 [A]") << "the controller did not keep the written fuse";

    click(window->start_stop_button());
    expect_disconnected();
    EXPECT_EQ(window->port_picker()->currentText(), entry);
}

}  // namespace
}  // namespace halvex::app::test
