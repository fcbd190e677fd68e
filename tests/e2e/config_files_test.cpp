// Configuration files in the real window, as a user handles them: Ctrl+O and
// the file's name typed into the dialog, a file dropped onto the window,
// Ctrl+S. What a file changes gets the changed look and is sent only by WRITE.
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "app/look/window_styles.hpp"
#include "e2e/rig_fixture.hpp"
#include "protocol/config_file/config_file.hpp"
#include "support/example_config_file.hpp"
#include "support/example_record.hpp"
#include "support/temp_dir.hpp"

namespace halvex::app::test {
namespace {

std::string with_replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class ConfigFilesTest : public RigTest {
protected:
    [[nodiscard]] std::string file(const std::string& name, const std::string& text) const {
        const auto path = std::filesystem::path(dir.path()) / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Presses the shortcut on the window, then fills in the dialog that
    // opens as a user does: the file's whole path in its name field, then its
    // Open or Save button. (Typed key by key, the name field's completer
    // takes over on the offscreen platform, which cannot grab the keyboard.)
    void choose_in_dialog(Qt::Key shortcut, const std::string& path) {
        QTest::keyClick(window.get(), shortcut, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&] { return window->file_actions()->dialog() != nullptr; })) << "no dialog";
        QFileDialog* dialog = window->file_actions()->dialog();
        ASSERT_TRUE(wait_until([&] { return dialog->isVisible(); }));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(buttons, nullptr);
        name->setText(QString::fromStdString(path));
        QPushButton* accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                              : QDialogButtonBox::Open);
        ASSERT_NE(accept, nullptr);
        ASSERT_TRUE(wait_until([&] { return accept->isEnabled(); }));
        QTest::mouseClick(accept, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return !dialog->isVisible(); })) << "dialog stays";
    }

    halvex::testing::TempDir dir;
};

// A fuse of 30 [A] and a third point at 2.6 V, 40 %, the millivolts off the
// editor's 10 mV grid.
std::string changed_file_text() {
    std::string text = with_replaced(halvex::testing::EXAMPLE_CONFIG_FILE, "AMPS_20_4", "AMPS_30_1");
    return with_replaced(text, "[2500, 50]", "[2604, 40]");
}

TEST_F(ConfigFilesTest, AFileOpenedShowsItsChangesAndOnlyWriteSendsThem) {
    connect_window();
    const std::string path = file("changed.yaml", changed_file_text());
    const sim::SettingsRecord before = simulator->stored_settings();
    choose_in_dialog(Qt::Key_O, path);
    EXPECT_EQ(picker_text(FUSE_PICKER), "30 [A]");
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), CHANGED_PICKER_LOOK);
    EXPECT_EQ(window->picker(FUSE_PICKER)->accessibleDescription(), "changed; the controller holds 20 [A]");
    EXPECT_EQ(look_of(*window->picker(RELAY_PICKER)), PICKER_LOOK);
    EXPECT_TRUE(window->is_config_dirty());
    EXPECT_TRUE(log.contains("Configuration file " + path + " opened; WRITE sends it"));
    EXPECT_EQ(simulator->stored_settings(), before);

    click(window->write_button());
    ASSERT_TRUE(log.contains("Configuration written and verified successfully"));
    const protocol::MsgConfig stored = simulator->stored_record();
    EXPECT_EQ(stored.control_fuse_setting, protocol::ControlFuseSetting::AMPS_30_1);
    // The file's own millivolts, not the editor's 2.60 V.
    EXPECT_EQ(stored.control_analog_in_characteristic.points[2].v_in_mv, 2604U);
    EXPECT_EQ(stored.control_analog_in_characteristic.points[2].fan_power_percent, 40U);
}

TEST_F(ConfigFilesTest, ARefusedFileIsNamedInThePaneAndChangesNothing) {
    connect_window();
    log.mark();
    const std::string path =
        file("broken.yaml", with_replaced(halvex::testing::EXAMPLE_CONFIG_FILE, "AMPS_20_4", "AMPS_21"));
    choose_in_dialog(Qt::Key_O, path);
    const std::vector<std::string> shown = log.shown_texts();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].rfind("Configuration file refused: " + path + ":5:", 0), 0U) << shown[0];
    EXPECT_EQ(picker_text(FUSE_PICKER), "20 [A]");
    EXPECT_FALSE(window->is_config_dirty());
}

TEST_F(ConfigFilesTest, AFileDroppedOntoTheWindowOpensAsFromTheDialog) {
    connect_window();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file("dropped.yaml", changed_file_text())))});
    const QPoint inside = window->rect().center();
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(picker_text(FUSE_PICKER), "30 [A]");
    EXPECT_EQ(look_of(*window->picker(FUSE_PICKER)), CHANGED_PICKER_LOOK);
}

TEST_F(ConfigFilesTest, SaveWritesWhatTheScreenShows) {
    connect_window();
    choose(FUSE_PICKER, "30 [A]");
    const std::string path = (std::filesystem::path(dir.path()) / "saved.yaml").string();
    choose_in_dialog(Qt::Key_S, path);
    EXPECT_TRUE(log.contains("Configuration saved to " + path));
    protocol::MsgConfig expected = halvex::testing::example_record();
    expected.control_fuse_setting = protocol::ControlFuseSetting::AMPS_30_1;
    EXPECT_EQ(protocol::load_config_file(path), expected);
}

TEST_F(ConfigFilesTest, BeforeStartAFileIsNotOpened) {
    start_rig();
    open_window();
    window->open_config_file(file("early.yaml", changed_file_text()));
    EXPECT_TRUE(log.contains("A configuration file opens once connected: press START first"));
    EXPECT_EQ(picker_text(FUSE_PICKER), "");
}

}  // namespace
}  // namespace halvex::app::test
