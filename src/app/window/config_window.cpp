#include "app/window/config_window.hpp"

#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QTimer>

#include "app/look/assets.hpp"
#include "app/look/file_icon.hpp"
#include "app/look/keyboard_focus.hpp"
#include "app/look/window_styles.hpp"
#include "app/platform/platform_setup.hpp"
#include "app/platform/startup_memory.hpp"
#include "can/drivers/adapter_drivers.hpp"
#include "console/configuration_archive.hpp"
#include "console/logger.hpp"
#include "protocol/access_point/operating_system_name.hpp"
#include "threads/qt_thread_task.hpp"

namespace halvex::app {

namespace {

double primary_screen_ratio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

QSize window_size_for_screen(QSize screen) {
    return {std::min(WINDOW_MAX_WIDTH_PX, static_cast<int>(WINDOW_SCREEN_SHARE * screen.width())),
            std::min(WINDOW_MAX_HEIGHT_PX, static_cast<int>(WINDOW_SCREEN_SHARE * screen.height()))};
}

ConfigWindow::ConfigWindow(console::PortLister port_lister, AccessPointFactory access_point_factory,
                           BusChannelLister bus_channel_lister)
    : _port_lister(std::move(port_lister)),
      _bus_channel_lister(std::move(bus_channel_lister)),
      // The serial ports only: the Qt SerialBus plugins and the virtual CAN
      // server's probe take as long as building the rest of the window, so
      // their channels join the list after the first paint.
      _startup_ports(threads::run_on_qt_thread([this] { return port_picker_choices(_port_lister(), {}); })),
      _startup_logo(threads::run_on_qt_thread([ratio = primary_screen_ratio()] { return load_logo(ratio); })),
      _logger(console::window_logger()),
      // A lost link ends the connection from whichever thread noticed it:
      // the controller sets the background-error hook.
      _controller(new DeviceController(_logger, std::move(access_point_factory), this)) {
    _platform_name = protocol::operating_system_name();
    declare_dpi_awareness();
    _connect_controller();
    _size_to_screen();
    _schedule_icon();
    _build_main_frame();
    QApplication::setStyle(QStringLiteral("Fusion"));
    setStyleSheet(window_style_sheet());
    _build_control_group();
    _build_left_panel();
    _build_logo();
    _build_curve_editor();
    _input_guard = new CommandInputGuard(this);
    _input_guard->watch(_control->port_picker());
    _input_guard->watch(_settings);
    _input_guard->watch(_curve);
    _build_log_pane();
    _build_footer();
    _give_way_to_small_screens();
    _file_actions = new ConfigFileActions(
        this, [this](const std::filesystem::path& file) { open_config_file(file); },
        [this](const std::filesystem::path& file) { save_config_file(file); });
    mark_keyboard_focus(*this);
    _attach_log_pane();
    run_after_first_paint(*this, [this] {
        update_ports_list();
        // A channel's longer label may need a wider Control row, as it would
        // have had the channel been listed while the window was built.
        _grow_to_hold_the_controls();
        // What loading the plugins and probing the server freed.
        release_freed_memory();
    });
}

void ConfigWindow::keep_configurations_in(const std::filesystem::path& directory) {
    if (directory.empty()) {
        return;
    }
    // The access point's logger reaches the log file, and the pane only with
    // a warning: a path after every read would crowd the pane.
    std::shared_ptr<spdlog::logger> logger = spdlog::get(console::ACCESS_POINT_LOGGER_NAME);
    _controller->keep_reads_with(
        console::configuration_keeper(logger ? std::move(logger) : _logger, console::ConfigurationArchive(directory)));
}

ConfigWindow::~ConfigWindow() { _detach_log_pane(); }

void ConfigWindow::_size_to_screen() {
    setObjectName(QStringLiteral("configRoot"));
    setWindowTitle(QStringLiteral("Halvex v%1").arg(APP_VERSION));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size =
        window_size_for_screen(screen != nullptr ? screen->size() : QSize(WINDOW_MAX_WIDTH_PX, WINDOW_MAX_HEIGHT_PX));
    setMinimumSize(size);
    resize(size);
}

void ConfigWindow::_schedule_icon() {
    const std::filesystem::path path = icon_path();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return;
    }
    _icon = file_icon(path);
    // Applied once the event loop runs, for the window and every later top-level.
    QTimer::singleShot(0, this, [this] {
        QApplication::setWindowIcon(_icon);
        setWindowIcon(_icon);
    });
}

void ConfigWindow::show() {
    if (_closed) {
        return;
    }
    connect(this, &ConfigWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    release_freed_memory_after_first_paint(*this);
    QWidget::show();
    QApplication::exec();
}

// The window stays until the controller has ended the connection; the
// close that follows is accepted.
void ConfigWindow::closeEvent(QCloseEvent* event) {
    if (!_closed) {
        on_closing();
    }
    event->setAccepted(_closed);
}

void ConfigWindow::on_wait(bool state) {
    if (state) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
    _control->set_start_stop_enabled(!state);
}

void ConfigWindow::_set_pickers_state(PickerState state) { _settings->set_pickers_state(state); }

void ConfigWindow::_set_action_buttons_state(bool enabled) { _control->set_action_buttons_state(enabled); }

std::vector<PortChoice> ConfigWindow::_list_port_choices() const {
    return port_picker_choices(_port_lister(), _bus_channel_lister());
}

void ConfigWindow::update_ports_list() {
    if (is_running()) {
        return;
    }
    const std::vector<PortChoice> choices = _startup_ports.valid() ? _startup_ports.get() : _list_port_choices();
    _control->set_port_choices(choices, preferred_choice_index(choices));
}

void ConfigWindow::_attach_log_pane() {
    _pane_sink = _log_frame->logging_handler;
    attach_log_pane(*_logger, _pane_sink);
}

// The logger outlives the window; the pane's sink must not.
void ConfigWindow::_detach_log_pane() {
    if (!_pane_sink) {
        return;
    }
    detach_log_pane(*_logger, _pane_sink);
    _pane_sink.reset();
}

}  // namespace halvex::app
