// The yardstick of the start-up benchmark: a window of the same size and
// widgets as halvex (a port picker, three buttons, eight pickers and a log
// view), made with Qt Widgets alone and nothing of ours, so that what halvex
// costs beyond it is what its own work and libraries cost.
//   halvex_bare_window
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int PICKER_COUNT = 8;

QWidget* control_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("COM port:"), row));
    auto* port = new QComboBox(row);
    port->addItem(QStringLiteral("/dev/ttyACM0  |  USB-CAN adapter"));
    layout->addWidget(port);
    for (const char* text : {"START", "READ", "WRITE"}) {
        layout->addWidget(new QPushButton(QString::fromLatin1(text), row));
    }
    return row;
}

QWidget* picker_panel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    auto* grid = new QGridLayout(panel);
    for (int i = 0; i < PICKER_COUNT; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("Setting %1:").arg(i + 1), panel), i, 0);
        auto* picker = new QComboBox(panel);
        picker->addItems({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")});
        picker->setEnabled(false);
        grid->addWidget(picker, i, 1);
    }
    return panel;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    auto* grid = new QGridLayout(&window);
    grid->addWidget(control_row(&window), 0, 0, 1, 2);
    grid->addWidget(picker_panel(&window), 1, 0);
    auto* log = new QPlainTextEdit(&window);
    log->setReadOnly(true);
    grid->addWidget(log, 2, 0, 1, 2);
    // The size halvex takes: 85 % of the screen, at most 1280 x 900.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    window.resize(std::min(1280, screen.width() * 85 / 100), std::min(900, screen.height() * 85 / 100));
    window.show();
    return QApplication::exec();
}
