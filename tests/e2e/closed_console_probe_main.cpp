// The real program's start, with no serial ports: once its window is up it
// presses START on the "N/A" port, then hides and shows the window again,
// which needs the display to answer. It reports on descriptor 3, since its
// standard output may be gone:
//   pane <the log pane's text, one line per line>
//   exposed <1 when the window came back on screen>
#include <string>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include "app/command_wait.hpp"
#include "app/window/config_window.hpp"
#include "app/window/program_main.hpp"

namespace {

constexpr int REPORT_FD = 3;

void report(const std::string& text) {
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = write(REPORT_FD, text.data() + written, text.size() - written);
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

void press_start_and_report(halvex::app::ConfigWindow& window) {
    QTest::mouseClick(window.start_stop_button(), Qt::LeftButton);
    (void)halvex::app::test::wait_for_command(window);
    for (const QString& line : window.log_frame()->text_view()->toPlainText().split(QLatin1Char('\n'))) {
        report("pane " + line.toStdString() + "\n");
    }
    window.window()->hide();
    window.window()->show();
    const bool exposed = QTest::qWaitForWindowExposed(window.window(), 20000);
    report(std::string("exposed ") + (exposed ? "1" : "0") + "\n");
    window.window()->close();
}

}  // namespace

int main(int argc, char** argv) {
    halvex::app::ProgramHooks hooks;
    hooks.port_lister = [] { return std::vector<halvex::console::PortInfo>{}; };
    hooks.on_started = press_start_and_report;
    return halvex::app::run_program(argc, argv, hooks);
}
