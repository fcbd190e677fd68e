// The window's configuration files: Ctrl+O (or a file dropped onto the
// window) opens one onto the screen, Ctrl+S saves what the screen shows. The
// platform's file dialog asks which file; what happens then is said in the
// log pane, as everything else is.
#pragma once

#include <filesystem>
#include <functional>

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace halvex::app {

class ConfigFileActions final : public QObject {
    Q_OBJECT

public:
    using FileHandler = std::function<void(const std::filesystem::path&)>;

    // Shortcuts on window and drops onto it reach open and save; a child of
    // window.
    ConfigFileActions(QWidget* window, FileHandler open, FileHandler save);

    // Asks for the file to open or the one to save into; the dialog does not
    // block, its choice reaches the handler.
    void ask_to_open();
    void ask_to_save();
    // The last dialog, until it is deleted after it closed.
    [[nodiscard]] QFileDialog* dialog() const { return _dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _ask(QFileDialog::AcceptMode mode, const FileHandler& handler);

    QWidget* _window;
    FileHandler _open;
    FileHandler _save;
    QPointer<QFileDialog> _dialog;
    // Where the last dialog ended, for the next one.
    QString _folder;
};

}  // namespace halvex::app
