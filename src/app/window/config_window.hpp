// The program's one window: the Control group, the eight settings pickers,
// the logo, the curve editor, the log pane and the footer, each a widget of
// its own that shows what the window tells it and reports what the user
// does. The connection is the device controller's (device_controller.hpp),
// whose exchanges never hold up this thread: the window forwards the
// buttons' presses to it, shows what its signals tell, and marks the
// settings that differ from the configuration it read last.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QSize>
#include <QWidget>

#include <spdlog/logger.h>

#include "app/controls/control_group.hpp"
#include "app/controls/display_tables.hpp"
#include "app/controls/port_choices.hpp"
#include "app/controls/port_picker.hpp"
#include "app/controls/settings_panel.hpp"
#include "app/curve/curve_frame.hpp"
#include "app/curve/curve_points.hpp"
#include "app/log/log_widget.hpp"
#include "app/look/footer_label.hpp"
#include "app/look/logo_view.hpp"
#include "app/window/command_input_guard.hpp"
#include "app/window/config_file_actions.hpp"
#include "app/window/device_controller.hpp"
#include "can/bus/bus_registry.hpp"
#include "console/port_list.hpp"
#include "core/version.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "protocol/session/device_session.hpp"

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace halvex::app {

inline constexpr const char* APP_VERSION = VERSION;
inline constexpr const char* CAN_INTERFACE = can::SLCAN_KIND;

inline constexpr int WINDOW_MAX_WIDTH_PX = 1280;
inline constexpr int WINDOW_MAX_HEIGHT_PX = 900;
inline constexpr double WINDOW_SCREEN_SHARE = 0.85;
inline constexpr QSize LOGO_BOX{480, 120};

// Initial and minimum size of the window on a screen of the given size:
// 1280 x 900, or 85 % of a smaller screen cut to whole pixels.
QSize window_size_for_screen(QSize screen);

// The logo file, and a copy shrunk with Lanczos resampling to fit LOGO_BOX on
// a screen of the given device pixel ratio; both null when there is no logo
// file. Safe to run on any thread.
LogoImages load_logo(double device_pixel_ratio);

class ConfigWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::uint8_t FAN_CONTROLLER_ADDRESS = protocol::DeviceSession::FAN_CONTROLLER_ADDRESS;

    explicit ConfigWindow(console::PortLister port_lister = console::list_system_ports,
                          AccessPointFactory access_point_factory = open_access_point,
                          BusChannelLister bus_channel_lister = list_present_bus_channels);
    ~ConfigWindow() override;
    ConfigWindow(const ConfigWindow&) = delete;
    ConfigWindow& operator=(const ConfigWindow&) = delete;

    // Shows the window and runs the event loop until the window is closed,
    // after which its owner destroys it. (QWidget::show() only shows it.)
    void show();
    void update_ports_list();
    // The busy state: busy cursor and START/STOP disabled while on.
    void on_wait(bool state);

    // The commands behind the buttons and the close request, handed to the
    // controller; each returns at once.
    void run_control(bool state);
    void on_read_config();
    void on_write_config();
    // Logs "Quit" and ends any connection as STOP does, one under way
    // included; once it has ended, detaches the log pane and closes the
    // window for good.
    void on_closing();
    // From now on every configuration read from a controller is also kept as
    // a file in directory, each path in a line of the log file
    // (console/configuration_archive.hpp); an empty directory keeps none.
    void keep_configurations_in(const std::filesystem::path& directory);
    // A configuration file onto the screen while connected, beside what the
    // controller holds; and what the screen shows into a file. Ctrl+O, a drop
    // and Ctrl+S ask for the file first (file_actions()).
    void open_config_file(const std::filesystem::path& path);
    void save_config_file(const std::filesystem::path& path);
    [[nodiscard]] ConfigFileActions* file_actions() const { return _file_actions; }

    // Puts a configuration from the controller on screen and takes it as the
    // baseline of change tracking.
    void show_config(const protocol::MsgConfig& record);
    // The record the screen describes, as WRITE sends it and a saved file
    // holds it: each picker's chosen byte, never its text, and the curve
    // with the millivolts of every point the user left alone. Throws
    // InvalidValueError when a picker shows no choice.
    [[nodiscard]] protocol::MsgConfig record_from_screen() const;

    // The child widgets, which live as long as the window.
    [[nodiscard]] ControlGroup* control_group() const { return _control; }
    [[nodiscard]] SettingsPanel* settings_panel() const { return _settings; }
    [[nodiscard]] QComboBox* picker(std::size_t index) const { return _settings->picker(index); }
    [[nodiscard]] PortPicker* port_picker() const { return _control->port_picker(); }
    [[nodiscard]] QPushButton* start_stop_button() const { return _control->start_stop_button(); }
    [[nodiscard]] QPushButton* read_button() const { return _control->read_button(); }
    [[nodiscard]] QPushButton* write_button() const { return _control->write_button(); }
    [[nodiscard]] QLabel* status_label() const { return _control->status_label(); }
    // Null without a logo file.
    [[nodiscard]] LogoView* logo_view() const { return _logo_view; }
    [[nodiscard]] FooterLabel* footer_label() const { return _footer; }
    [[nodiscard]] CurveFrame* curve_frame() const { return _curve; }
    [[nodiscard]] LoggingHandlerFrame* log_frame() const { return _log_frame; }
    [[nodiscard]] DeviceController* controller() const { return _controller; }
    [[nodiscard]] bool is_running() const { return _controller->is_running(); }
    [[nodiscard]] bool is_config_dirty() const { return _config_dirty; }
    // on_closing() has run: the window is hidden and will not come back.
    [[nodiscard]] bool is_closed() const { return _closed; }

signals:
    void closed();

protected:
    // The window manager's close request, handed to on_closing; accepted
    // once the connection has ended.
    void closeEvent(QCloseEvent* event) override;

private:
    void _size_to_screen();
    void _schedule_icon();
    void _build_main_frame();
    void _build_control_group();
    void _build_left_panel();
    void _build_logo();
    void _build_curve_editor();
    void _build_log_pane();
    void _build_footer();
    void _give_way_to_small_screens();
    void _grow_to_hold_the_controls();
    [[nodiscard]] int _height_needed_at(int width) const;
    void _fit_logo_to_height();
    void _attach_log_pane();
    void _detach_log_pane();

    void _set_pickers_state(PickerState state);
    void _set_action_buttons_state(bool enabled);
    [[nodiscard]] std::vector<PortChoice> _list_port_choices() const;

    void _on_picker_value_written(std::size_t index);
    void _on_control_input_changed();

    // The record's values in the pickers and the curve, its millivolts kept
    // behind the points; the baseline stays as it is.
    void _put_on_screen(const protocol::MsgConfig& record);
    void _show_file_config(const protocol::MsgConfig& record);
    void _set_dirty(bool dirty);
    void _take_baseline();
    void _on_picker_changed(std::size_t index);
    void _on_curve_release();
    [[nodiscard]] bool _picker_differs(std::size_t index) const;
    [[nodiscard]] bool _pickers_differ_from_baseline() const;
    [[nodiscard]] bool _curve_differs_from_baseline() const;
    [[nodiscard]] QString _baseline_text(std::size_t index) const;
    [[nodiscard]] bool _any_not_taken() const;
    void _show_read_back(const protocol::MsgConfig& written, const protocol::MsgConfig& read_back);
    void _mark_differences(const protocol::MsgConfig& written, const protocol::MsgConfig& read_back);

    void _connect_controller();
    void _show_disconnected(bool link_lost);
    void _on_controller_closed();
    void _on_command_finished();
    [[nodiscard]] std::uint8_t _picker_value(std::size_t index) const;

    console::PortLister _port_lister;
    BusChannelLister _bus_channel_lister;
    // Listing the ports and shrinking the logo are the slow steps of building
    // the window; both start on worker threads at once and are collected
    // where the construction order needs them.
    std::future<std::vector<PortChoice>> _startup_ports;
    std::future<LogoImages> _startup_logo;
    std::shared_ptr<spdlog::logger> _logger;
    std::string _platform_name;
    // The connection: a child, whose signals reach this thread.
    DeviceController* _controller = nullptr;
    // Holds back input to the port picker, the pickers and the curve while a
    // command runs; a file opened meanwhile opens once it has ended.
    CommandInputGuard* _input_guard = nullptr;
    std::optional<std::filesystem::path> _file_after_command;
    bool _config_dirty = false;
    // What the last write's read-back brought back otherwise than written:
    // one flag per picker, and one for the curve. Cleared with each baseline;
    // a picker's when the user chooses in it.
    std::vector<bool> _picker_not_taken;
    bool _curve_not_taken = false;
    // The characteristic last put on screen from the controller or a file, in
    // its own millivolts, which the editor shows only to 10 mV.
    std::optional<protocol::ControlAnalogInCharacteristic> _device_characteristic;
    // on_closing() has run; closed() once the connection has ended.
    bool _closing = false;
    bool _closed = false;

    // Children of the window, made in the constructor.
    QWidget* _main_frame = nullptr;
    ConfigFileActions* _file_actions = nullptr;
    QGridLayout* _main_grid = nullptr;
    QGridLayout* _left_grid = nullptr;
    ControlGroup* _control = nullptr;
    QWidget* _control_cell = nullptr;
    SettingsPanel* _settings = nullptr;
    LogoView* _logo_view = nullptr;
    CurveFrame* _curve = nullptr;
    LoggingHandlerFrame* _log_frame = nullptr;
    QWidget* _log_cell = nullptr;
    FooterLabel* _footer = nullptr;
    QWidget* _footer_cell = nullptr;
    std::shared_ptr<spdlog::sinks::sink> _pane_sink;
    QIcon _icon;
};

}  // namespace halvex::app
