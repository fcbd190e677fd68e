// Configuration files in the window: one opened shows beside what the
// controller holds (its differences get the changed look; nothing is sent
// until WRITE), and what the screen shows is saved as one.
#include <QSaveFile>

#include "app/platform/native_path.hpp"
#include "app/window/config_window.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "protocol/config_file/config_file.hpp"
#include "protocol/config_file/config_file_comments.hpp"

namespace halvex::app {

namespace {

std::string shown_path(const std::filesystem::path& path) { return path_text(path).toStdString(); }

}  // namespace

void ConfigWindow::open_config_file(const std::filesystem::path& path) {
    // What a command under way shows next would replace the file's settings.
    if (_controller->is_busy()) {
        _file_after_command = path;
        return;
    }
    if (!is_running()) {
        HALVEX_LOG_WARNING(_logger, "A configuration file opens once connected: press START first");
        return;
    }
    protocol::MsgConfig record;
    try {
        record = protocol::load_config_file(path);
    } catch (const protocol::ConfigFileError& refused) {
        HALVEX_LOG_ERROR(_logger, "Configuration file refused: {}", refused.what());
        return;
    }
    _show_file_config(record);
    HALVEX_LOG_INFO(_logger, "Configuration file {} opened; WRITE sends it", shown_path(path));
}

// The baseline stays the controller's, so every setting the file changes
// gets the changed look; the file's own millivolts go out with WRITE for
// each point the user leaves where the file put it.
void ConfigWindow::_show_file_config(const protocol::MsgConfig& record) {
    _put_on_screen(record);
    _on_curve_release();
}

void ConfigWindow::save_config_file(const std::filesystem::path& path) {
    protocol::MsgConfig record;
    try {
        record = record_from_screen();
    } catch (const InvalidValueError& error) {
        HALVEX_LOG_ERROR(_logger, "Cannot save the configuration: {}", error.what());
        return;
    }
    const std::string text = protocol::write_config_file(record, protocol::setting_comments(record));
    // Written whole or not at all: a file that was there stays as it was
    // when the disk is full.
    QSaveFile file(path_text(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        HALVEX_LOG_ERROR(_logger, "Cannot save the configuration to {}: {}", shown_path(path),
                         file.errorString().toStdString());
        return;
    }
    HALVEX_LOG_INFO(_logger, "Configuration saved to {}", shown_path(path));
}

}  // namespace halvex::app
