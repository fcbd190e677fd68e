// Placing the window's widgets on its grid, top to bottom, and wiring what
// they report to the window's handlers.
#include <cmath>
#include <filesystem>

#include <QGridLayout>
#include <QScrollArea>

#include <qcustomplot.h>

#include "app/look/assets.hpp"
#include "app/look/keyboard_focus.hpp"
#include "app/look/lanczos.hpp"
#include "app/look/layout_padding.hpp"
#include "app/look/window_texts.hpp"
#include "app/window/config_window.hpp"

namespace halvex::app {

// Creates _main_frame and _main_grid, the parent and the grid that the other build steps use, so
// it has to run before them. _build_left_panel must likewise come before _build_logo, which takes
// its place from _left_grid.
void ConfigWindow::_build_main_frame() {
    auto* window_grid = new QGridLayout(this);
    window_grid->setContentsMargins(0, 0, 0, 0);
    window_grid->setRowStretch(0, 1);
    window_grid->setColumnStretch(0, 1);
    // On a screen that cannot hold the window's controls at their height,
    // the window scrolls rather than squash them.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mainScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The frame follows the size of the visible area, so the stretches below take effect; scroll
    // bars appear once the area is smaller than the frame's minimum size.
    scroll->setWidgetResizable(true);
    // Tab goes from control to control; the frame around them takes no turn.
    scroll->setFocusPolicy(Qt::NoFocus);
    window_grid->addWidget(scroll, 0, 0);
    auto* main_frame = new QFrame(scroll);
    main_frame->setObjectName(QStringLiteral("mainFrame"));
    auto* grid = new QGridLayout(main_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 3);
    // Pairs of row and stretch: the Control row and the footer keep their height, while the panel
    // row and the log row share the rest 2 to 1, so 300 px would split into about 200 and 100.
    for (const auto& [row, stretch] : {std::pair{0, 0}, {1, 2}, {2, 1}, {3, 0}}) {
        grid->setRowStretch(row, stretch);
    }
    scroll->setWidget(main_frame);
    _main_frame = main_frame;
    _main_grid = grid;
}

void ConfigWindow::_build_control_group() {
    _control = new ControlGroup(_main_frame);
    // The list is refreshed before it opens.
    connect(_control, &ControlGroup::port_list_opening, this, &ConfigWindow::update_ports_list);
    // The state is read at the click, not when connecting, so one button asks for START or STOP as
    // fits the moment.
    connect(_control, &ControlGroup::start_stop_clicked, this, [this] { run_control(!is_running()); });
    connect(_control, &ControlGroup::read_clicked, this, &ConfigWindow::on_read_config);
    connect(_control, &ControlGroup::write_clicked, this, &ConfigWindow::on_write_config);
    update_ports_list();
    // The padded cell is kept beside the group itself because the fitting code subtracts one size
    // hint from the other to get the padding.
    _control_cell = padded(_main_frame, _control, margins(10, 10));
    _main_grid->addWidget(_control_cell, 0, 0, 1, 2);
}

void ConfigWindow::_build_left_panel() {
    auto* panel = new QFrame(_main_frame);
    panel->setObjectName(QStringLiteral("leftPanel"));
    auto* panel_grid = new QGridLayout(panel);
    panel_grid->setContentsMargins(15, 15, 15, 15);
    panel_grid->setSpacing(0);
    panel_grid->setRowStretch(0, 0);
    // The logo's row takes all spare height, which keeps the settings at the top and the logo at
    // the bottom.
    panel_grid->setRowStretch(1, 1);
    panel_grid->setColumnStretch(0, 1);
    _settings = new SettingsPanel(panel);
    // Every write of a value, also one that keeps it, runs the hooks.
    connect(_settings, &SettingsPanel::value_written, this, &ConfigWindow::_on_picker_value_written);
    panel_grid->addWidget(_settings, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    _main_grid->addWidget(panel, 1, 0);
    _left_grid = panel_grid;
}

// Both images stay null when there is no file; a file that cannot be decoded leaves the source
// null, which _build_logo checks.
LogoImages load_logo(double device_pixel_ratio) {
    const std::filesystem::path path = logo_path();
    std::error_code error;
    // With the error code passed in, a failed lookup counts as no file instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    LogoImages images{QImage(path_text(path)), {}};
    if (images.source.isNull()) {
        return images;
    }
    // The box is in logical pixels, the image in physical ones: at a ratio of 1.5, a box 200 wide
    // allows 300.
    const QSize physical(static_cast<int>(std::lround(LOGO_BOX.width() * device_pixel_ratio)),
                         static_cast<int>(std::lround(LOGO_BOX.height() * device_pixel_ratio)));
    const QSize size = shrunk_to_fit(images.source.size(), physical);
    images.prepared = size == images.source.size() ? images.source : lanczos_resize(images.source, size);
    return images;
}

void ConfigWindow::_build_logo() {
    LogoImages images = _startup_logo.get();
    // Without an image no view is made, and _fit_logo_to_height returns early on the null pointer.
    if (images.source.isNull()) {
        return;
    }
    QWidget* panel = _left_grid->parentWidget();
    _logo_view = new LogoView(
        std::move(images), LOGO_BOX, [] { return QImage(path_text(logo_path())); }, panel);
    // The vertical 10 must match LOGO_PADDING_V_PX, which _fit_logo_to_height counts twice; it
    // also hides this padded cell through the logo's parent.
    _left_grid->addWidget(padded(panel, _logo_view, margins(5, 10)), 1, 0, Qt::AlignBottom | Qt::AlignLeft);
}

void ConfigWindow::_build_curve_editor() {
    _curve = new CurveFrame(_main_frame);
    _main_grid->addWidget(_curve->frame(), 1, 1);
    // Stays off until the control input picker is written with the analog channel.
    _curve->set_enabled(false);
    connect(_curve->fig, &QCustomPlot::mouseRelease, this, &ConfigWindow::_on_curve_release);
    connect(_curve, &CurveFrame::points_edited, this, &ConfigWindow::_on_curve_release);
    // Disabled now, so the window's watch of the Tab controls would miss it.
    mark_keyboard_focus_of(*_curve->fig);
}

void ConfigWindow::_build_log_pane() {
    _log_frame = new LoggingHandlerFrame(_main_frame);
    _log_frame->text_view()->setAccessibleName(QString::fromUtf8(LOG_NAME));
    // No padding below, as the footer's cell brings its own.
    _log_cell = padded(_main_frame, _log_frame, QMargins(10, 10, 10, 0));
    _main_grid->addWidget(_log_cell, 2, 0, 1, 2);
}

void ConfigWindow::_build_footer() {
    _footer = new FooterLabel(_main_frame);
    _footer_cell = padded(_main_frame, _footer, margins(0, 4));
    _main_grid->addWidget(_footer_cell, 3, 0, 1, 2);
}

}  // namespace halvex::app
