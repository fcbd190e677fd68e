/*
 * Turns the open and save shortcuts and a file dropped on the window into calls of two handlers,
 * each given a native path. A shortcut goes through _ask, which shows one dialog at a time and
 * calls the handler only when a file has been chosen. A drop needs no dialog: the event filter
 * passes its file straight to the open handler.
 */
#include "app/window/config_file_actions.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMimeData>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include "app/platform/native_path.hpp"

namespace halvex::app {

namespace {

// The one local file a drag carries, or an empty string.
QString dragged_file(const QMimeData* data) {
    // The count is tested before front(), which needs a non-empty list. Two files, or a single web
    // link, give the empty string.
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile()) {
        return {};
    }
    return data->urls().front().toLocalFile();
}

}  // namespace

ConfigFileActions::ConfigFileActions(QWidget* window, FileHandler open, FileHandler save)
    : QObject(window),
      _window(window),
      _open(std::move(open)),
      _save(std::move(save)),
      _folder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) {
    connect(new QShortcut(QKeySequence::Open, window), &QShortcut::activated, this, &ConfigFileActions::ask_to_open);
    connect(new QShortcut(QKeySequence::Save, window), &QShortcut::activated, this, &ConfigFileActions::ask_to_save);
    // Without this Qt sends the window no drag events, and the filter would have none to see.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

void ConfigFileActions::ask_to_open() { _ask(QFileDialog::AcceptOpen, _open); }

void ConfigFileActions::ask_to_save() { _ask(QFileDialog::AcceptSave, _save); }

// Window-modal and without a nested event loop: the connection's queued
// work (a lost adapter) goes on while the user chooses.
void ConfigFileActions::_ask(QFileDialog::AcceptMode mode, const FileHandler& handler) {
    // A dialog closes before it is deleted; only one that shows is still asking.
    if (_dialog && _dialog->isVisible()) {
        // Ctrl+S while the open dialog shows only raises that dialog; the new mode and handler are
        // dropped.
        _dialog->raise();
        return;
    }
    const bool saving = mode == QFileDialog::AcceptSave;
    auto* dialog = new QFileDialog(_window, saving ? tr("Save the configuration") : tr("Open a configuration file"),
                                   _folder, tr("Configuration files (*.yaml *.yml);;All files (*)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (saving) {
        // A name typed without a suffix, such as "pump", comes back as "pump.yaml".
        dialog->setDefaultSuffix(QStringLiteral("yaml"));
        dialog->selectFile(QStringLiteral("fan.yaml"));
    }
    // Cancelling emits no fileSelected, so the folder stays as it was and the handler is not
    // called.
    connect(dialog, &QFileDialog::fileSelected, this, [this, handler](const QString& file) {
        _folder = QFileInfo(file).absolutePath();
        handler(native_path(file));
    });
    _dialog = dialog;
    dialog->open();
}

bool ConfigFileActions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Qt delivers the later drop only if the drag was accepted on entering.
        if (!dragged_file(enter->mimeData()).isEmpty()) {
            enter->acceptProposedAction();
            return true;
        }
    } else if (watched == _window && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString file = dragged_file(drop->mimeData());
        if (!file.isEmpty()) {
            drop->acceptProposedAction();
            _open(native_path(file));
            return true;
        }
    }
    // The base class returns false, so whatever was not handled here goes on to the window.
    return QObject::eventFilter(watched, event);
}

}  // namespace halvex::app
