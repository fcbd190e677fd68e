/*
 * Creates the configuration window and carries it from construction through the event loop to its
 * close. The constructor starts the port listing and the logo load before it builds any widget,
 * and the builders collect both results when they need them. Exchanges with the controller block
 * the GUI thread, so on_wait() brackets them with a busy flag, and a close request that arrives
 * meanwhile is put off until the flag clears. Closing destroys the root widget, which ends the
 * event loop started by show(). The log pane's sink has to leave the logger before that widget
 * goes.
 */
#include "app/config_window.hpp"

#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/assets.hpp"
#include "app/background_error_hook.hpp"
#include "app/curve_frame.hpp"
#include "app/keyboard_focus.hpp"
#include "app/log_widget.hpp"
#include "app/platform_setup.hpp"
#include "app/port_picker.hpp"
#include "app/qt_thread_task.hpp"
#include "app/startup_memory.hpp"
#include "app/window_styles.hpp"
#include "app/window_texts.hpp"
#include "can/adapter_drivers.hpp"
#include "console/logger.hpp"
#include "protocol/operating_system_name.hpp"
#include "protocol/testpoint_can.hpp"

namespace halvex::app {

namespace {

// Without a screen the logo is prepared at one physical pixel per logical pixel.
double primary_screen_ratio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

// Width and height are capped separately, so the result need not keep the screen's proportions.
// The casts drop any fraction of a pixel.
QSize window_size_for_screen(QSize screen) {
    return {std::min(WINDOW_MAX_WIDTH_PX, static_cast<int>(WINDOW_SCREEN_SHARE * screen.width())),
            std::min(WINDOW_MAX_HEIGHT_PX, static_cast<int>(WINDOW_SCREEN_SHARE * screen.height()))};
}

RootWindow::RootWindow(std::function<void()> on_close_request) : _on_close_request(std::move(on_close_request)) {}

// Ignoring the event keeps Qt from closing the widget by itself; the callback decides when it
// goes.
void RootWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    _on_close_request();
}

// The port task calls _list_port_choices() on this object while it is still being constructed, so
// both listers must be initialised before _startup_ports. C++ initialises members in the order the
// class declares them, whatever the order of this list.
ConfigWindow::ConfigWindow(PortLister port_lister, AccessPointFactory access_point_factory,
                           BusChannelLister bus_channel_lister)
    : _port_lister(std::move(port_lister)),
      _access_point_factory(std::move(access_point_factory)),
      _bus_channel_lister(std::move(bus_channel_lister)),
      _startup_ports(run_on_qt_thread([this] { return _list_port_choices(); })),
      _startup_logo(run_on_qt_thread([ratio = primary_screen_ratio()] { return load_logo(ratio); })),
      _logger(window_logger()),
      // The exchanges block the GUI thread and pause the whole poll interval.
      _session(
          _logger, [this] { _handle_can_error(); }, protocol::sleep_pause) {
    _platform_name = protocol::operating_system_name();
    can::register_adapter_drivers();
    declare_dpi_awareness();
    // A lost link ends the connection from whichever thread noticed it.
    attach_background_error_hook(*this, _running, [this] { _handle_can_error(); });
    // The builders depend on each other: the root holds the main frame, the main frame's grid
    // receives every group, and the logo goes into the left panel's grid. The style and its sheet
    // are set before the Control group because that builder measures size hints. Fitting to small
    // screens and marking the focus need the finished widgets.
    _build_window();
    _schedule_icon();
    _build_main_frame();
    QApplication::setStyle(QStringLiteral("Fusion"));
    _root->setStyleSheet(window_style_sheet());
    _build_control_group();
    _build_left_panel();
    _build_logo();
    _build_curve_editor();
    _build_log_pane();
    _build_footer();
    _give_way_to_small_screens();
    mark_keyboard_focus(*_root);
    _attach_log_pane();
}

ConfigWindow::~ConfigWindow() {
    // Detached first, so that a failing thread can no longer queue a call to a window that is
    // being destroyed.
    detach_background_error_hook(*this);
    _detach_log_pane();
}

void ConfigWindow::_build_window() {
    // The window manager's close request runs on_closing from the event loop,
    // never from inside the widget's own event handler, since it destroys it.
    _root = std::make_unique<RootWindow>([this] { QTimer::singleShot(0, this, &ConfigWindow::_request_close); });
    _root->setObjectName(QStringLiteral("configRoot"));
    _root->setWindowTitle(QStringLiteral("Halvex v%1").arg(APP_VERSION));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size =
        window_size_for_screen(screen != nullptr ? screen->size() : QSize(WINDOW_MAX_WIDTH_PX, WINDOW_MAX_HEIGHT_PX));
    // The initial size is also the minimum: the user can enlarge the window but not shrink it
    // below this.
    _root->setMinimumSize(size);
    _root->resize(size);
}

void ConfigWindow::_schedule_icon() {
    const std::filesystem::path path = icon_path();
    std::error_code error;
    // A missing icon file is no error; the window keeps the default icon.
    if (!std::filesystem::is_regular_file(path, error)) {
        return;
    }
    _icon = QIcon(path_text(path));
    // Applied once the event loop runs, for the window and every later top-level.
    QTimer::singleShot(0, this, [this] {
        // The window may have been closed before this runs, hence the check of the root below.
        QApplication::setWindowIcon(_icon);
        if (_root) {
            _root->setWindowIcon(_icon);
        }
    });
}

// Blocks until the window is gone. Resetting the root emits destroyed, and the queued connection
// lets the code that destroyed it finish before the loop is told to quit.
void ConfigWindow::show() {
    connect(_root.get(), &QObject::destroyed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    release_freed_memory_after_first_paint(*_root);
    _root->show();
    QApplication::exec();
}

// on_wait() processes events in the middle of an exchange, so a close can arrive while the command
// is still on the stack. It is only noted then, and on_wait(false) posts it again.
void ConfigWindow::_request_close() {
    if (_busy) {
        _close_pending = true;
        return;
    }
    on_closing();
}

void ConfigWindow::_destroy_window() {
    _detach_log_pane();
    _root.reset();
}

// Called in pairs around an exchange. The flag is no counter, so a nested pair would end the busy
// state at the inner on_wait(false).
void ConfigWindow::on_wait(bool state) {
    if (state) {
        _busy = true;
        if (_root) {
            _root->setCursor(Qt::WaitCursor);
        }
    } else if (_root) {
        _root->unsetCursor();
    }
    if (_start_stop_button) {
        _start_stop_button->setEnabled(!state);
    }
    // On entry this lets the wait cursor and the disabled button show before the thread blocks. On
    // leaving it runs what was queued during the exchange, with _busy still set so that a close
    // among it is deferred too.
    QCoreApplication::processEvents();
    if (!state) {
        _busy = false;
        if (_close_pending) {
            _close_pending = false;
            // Posted, not called, so that the command which called on_wait() can return before the
            // window is destroyed.
            QTimer::singleShot(0, this, &ConfigWindow::_request_close);
        }
    }
}

// READONLY is the usable state: the user may choose from the list but not type. Any other state
// disables the pickers.
void ConfigWindow::_set_pickers_state(PickerState state) {
    for (const auto& picker : _pickers) {
        if (picker) {
            picker->setEnabled(state == PickerState::READONLY);
        }
    }
}

void ConfigWindow::_set_action_buttons_state(bool enabled) {
    for (const auto& button : {_read_button, _write_button}) {
        if (button) {
            button->setEnabled(enabled);
        }
    }
}

void ConfigWindow::_show_start_stop(bool running) {
    if (_start_stop_button) {
        _start_stop_button->setText(QString::fromUtf8(running ? STOP_TEXT : START_TEXT));
        _start_stop_button->setAccessibleName(QString::fromUtf8(running ? STOP_NAME : START_NAME));
    }
}

void ConfigWindow::_set_status(const char* text, const char* look) {
    if (_status_label) {
        _status_label->setText(QString::fromUtf8(text));
        apply_look(*_status_label, look);
    }
}

// Also runs inside the startup task, before any widget exists, so it must not touch one.
std::vector<PortChoice> ConfigWindow::_list_port_choices() const {
    return port_picker_choices(_port_lister(), _bus_channel_lister());
}

void ConfigWindow::update_ports_list() {
    if (_running || !_port_picker) {
        return;
    }
    // The first call takes the startup task's result, waiting for it if need be; later calls list
    // the ports afresh.
    const std::vector<PortChoice> choices = _startup_ports.valid() ? _startup_ports.get() : _list_port_choices();
    _port_picker->clear();
    for (const PortChoice& choice : choices) {
        _port_picker->add_choice(choice);
    }
    _port_picker->setCurrentIndex(static_cast<int>(preferred_choice_index(choices)));
    // On a narrow screen the picker gives way down to its longest choice.
    _port_picker->setMinimumWidth(_port_picker->narrowest_width());
    // Still null on the first call, which comes while the Control group is being built.
    if (_control_row) {
        _control_row->arrange();
    }
}

void ConfigWindow::_attach_log_pane() {
    // The window keeps its own reference, by which _detach_log_pane() finds this sink among the
    // logger's others.
    _pane_sink = _log_frame->logging_handler;
    _logger->sinks().push_back(_pane_sink);
}

// The logger outlives the window; the pane's sink must not.
void ConfigWindow::_detach_log_pane() {
    // Closing the window and the destructor both come here; the second call finds nothing to do.
    if (!_pane_sink) {
        return;
    }
    auto& sinks = _logger->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), _pane_sink), sinks.end());
    _pane_sink.reset();
}

}  // namespace halvex::app
