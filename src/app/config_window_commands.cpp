// The commands behind START/STOP, READ and WRITE, and the close request.
// The window does not talk to the controller yet, so the three commands
// change nothing; closing ends the program.
#include "app/config_window.hpp"
#include "app/logger.hpp"

namespace halvex::app {

void ConfigWindow::run_control(bool state) {
    static_cast<void>(state);
}

void ConfigWindow::on_read_config() {}

void ConfigWindow::on_write_config() {}

void ConfigWindow::on_closing() {
    HALVEX_LOG_INFO(_logger, "Quit");
    run_control(false);
    _destroy_window();
}

}  // namespace halvex::app
