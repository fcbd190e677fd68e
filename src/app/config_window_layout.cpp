// Building the window's widgets, top to bottom.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <qcustomplot.h>

#include "app/assets.hpp"
#include "app/config_window.hpp"
#include "app/control_row.hpp"
#include "app/curve_frame.hpp"
#include "app/keyboard_focus.hpp"
#include "app/lanczos.hpp"
#include "app/layout_padding.hpp"
#include "app/log_widget.hpp"
#include "app/port_picker.hpp"
#include "app/window_styles.hpp"
#include "app/window_texts.hpp"

namespace halvex::app {

namespace {

// Widths are counted in characters, so that they follow the font in use.
constexpr int PORT_PICKER_CHARS = 35;
constexpr int SETTINGS_PICKER_CHARS = 28;
constexpr int BUTTON_CHARS = 10;
constexpr int STATUS_CHARS = 16;
// How far the Control row's side padding may give way on a narrow screen.
constexpr int CONTROL_PADDING_FLOOR_PX = 4;
// START/STOP shows either text; its symbols come from different fonts.
constexpr const char* START_STOP_TEXTS[] = {START_TEXT, STOP_TEXT};

// The Minimum policy makes the text's own width the lower limit, so a layout short of room takes
// the space elsewhere and does not clip the label.
QLabel* make_label(QWidget* parent, const QString& text, FontRole role) {
    auto* label = new QLabel(text, parent);
    label->setFont(window_font(role));
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    return label;
}

void set_up_picker(QComboBox* picker, int characters) {
    picker->setEditable(false);
    picker->setFont(window_font(FontRole::ENTRY));
    // The drop-down list is a widget of its own and is given the same font explicitly.
    picker->view()->setFont(window_font(FontRole::ENTRY));
    picker->setMinimumContentsLength(characters);
    // The width follows the character count and not the entries, so refilling the list does not
    // shift the layout.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    apply_look(*picker, PICKER_LOOK);
}

// Settings pickers never get narrower than their size hint; on a narrow
// screen the plot beside them gives way.
QComboBox* make_picker(QWidget* parent, int characters) {
    auto* picker = new QComboBox(parent);
    set_up_picker(picker, characters);
    picker->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return picker;
}

QPushButton* make_action_button(QWidget* parent, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    // Set before the width is worked out, since that is measured in this font.
    button->setFont(window_font(FontRole::BUTTON));
    // Ten characters of text plus the look's padding and border.
    button->setMinimumWidth(characters_width(button->font(), BUTTON_CHARS) + 2 * 8 + 2 * 2);
    apply_look(*button, ACTION_BUTTON_LOOK);
    return button;
}

// One height for the three buttons, whichever text START/STOP shows, so that
// the window does not shift when it changes.
void even_button_heights(std::initializer_list<QPushButton*> buttons) {
    // The START/STOP button must come first in the list, as it is the one whose texts are tried
    // out.
    QPushButton* start_stop = *buttons.begin();
    const QString shown = start_stop->text();
    int height = 0;
    // Both texts are put on the button in turn and the taller hint is kept. With hints of 30 and
    // 34 px here and 32 px for the other two buttons, all three end up 34 px high.
    for (const char* text : START_STOP_TEXTS) {
        start_stop->setText(QString::fromUtf8(text));
        height = std::max(height, start_stop->sizeHint().height());
    }
    start_stop->setText(shown);
    for (QPushButton* button : buttons) {
        height = std::max(height, button->sizeHint().height());
    }
    // A second pass, because the common height is known only after every button has been measured.
    for (QPushButton* button : buttons) {
        button->setFixedHeight(height);
    }
}

}  // namespace

// Creates the grid that the later builders fill: the Control group in row 0, settings and curve
// side by side in row 1, the log in row 2 and the footer in row 3. The stretch of 1 to 3 favours
// the curve's column.
void ConfigWindow::_build_main_frame() {
    auto* window_grid = new QGridLayout(_root.get());
    window_grid->setContentsMargins(0, 0, 0, 0);
    window_grid->setRowStretch(0, 1);
    window_grid->setColumnStretch(0, 1);
    auto* main_frame = new QFrame(_root.get());
    main_frame->setObjectName(QStringLiteral("mainFrame"));
    window_grid->addWidget(main_frame, 0, 0);
    auto* grid = new QGridLayout(main_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 3);
    // Rows 0 and 3 have no stretch and keep to their preferred height; the settings row and the
    // log row share the rest, weighted 2 to 1.
    for (const auto& [row, stretch] : {std::pair{0, 0}, {1, 2}, {2, 1}, {3, 0}}) {
        grid->setRowStretch(row, stretch);
    }
    _main_frame = main_frame;
    _main_grid = grid;
}

// Cells are collected in the order in which the row shows them: port, START/STOP, status, READ,
// WRITE. The row takes over the list once it is complete.
void ConfigWindow::_build_control_group() {
    auto* group = new QGroupBox(QStringLiteral(" Control "), _main_frame);
    group->setObjectName(QStringLiteral("controlGroup"));
    group->setFont(window_font(FontRole::LABEL_FRAME));
    QLabel* port_label = make_label(group, QStringLiteral("COM port:"), FontRole::LABEL);
    // The list is refreshed before it opens, by mouse or by keyboard.
    auto* port_picker = new PortPicker([this] { update_ports_list(); }, group);
    set_up_picker(port_picker, PORT_PICKER_CHARS);
    port_label->setBuddy(port_picker);
    _port_picker = port_picker;
    // Label and picker share a cell, so that they stay siblings and together
    // when the row wraps.
    QWidget* port_cell = elastic_padded_row(group, {{port_label, margins(15, 9)}, {_port_picker, margins(15, 15)}},
                                            CONTROL_PADDING_FLOOR_PX);
    std::vector<RowCell> cells{{port_cell, Qt::AlignLeft}};
    // Filled before the row is made, so that the picker's minimum width already suits its longest
    // choice when the row receives the cells.
    update_ports_list();
    _build_control_buttons(group, cells);
    _control_row = new WrappingRow(group, std::move(cells), 1);
    _control_cell = padded(_main_frame, group, margins(10, 10));
    // Spans both columns, above the settings and the curve alike.
    _main_grid->addWidget(_control_cell, 0, 0, 1, 2);
}

void ConfigWindow::_build_control_buttons(QWidget* group, std::vector<RowCell>& cells) {
    _start_stop_button = make_action_button(group, START_TEXT);
    // Sets the accessible name along with the text, which the constructor call above does not.
    _show_start_stop(false);
    // _running is read at the moment of the click, so the one button both starts and stops.
    connect_keeping_focus(_start_stop_button, this, [this] { run_control(!_running); });
    cells.push_back(
        {elastic_padded(group, _start_stop_button, margins(15, 15), CONTROL_PADDING_FLOOR_PX), Qt::AlignLeft});

    _status_label = make_label(group, QString(), FontRole::STATUS);
    _status_label->setObjectName(QStringLiteral("statusLabel"));
    _status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The text has to be in place before the label is measured below.
    _set_status(DISCONNECTED_TEXT, STATUS_DISCONNECTED_LOOK);
    // Sixteen characters wide; on a narrow screen the part of that width no
    // status text needs gives way like the padding.
    const int status_text_px = _status_label->sizeHint().width();
    // The unused part of the sixteen characters is added to the right padding. If the text needs
    // 90 px and sixteen characters take 130, the slack is 40 and the right padding 60, which can
    // shrink while the label keeps its 90. A text wider than sixteen characters gives no slack.
    const int status_slack_px = std::max(0, characters_width(_status_label->font(), STATUS_CHARS) - status_text_px);
    _status_label->setMinimumWidth(status_text_px);
    cells.push_back(
        {elastic_padded(group, _status_label, QMargins(15, 15, 20 + status_slack_px, 15), CONTROL_PADDING_FLOOR_PX),
         Qt::AlignLeft, true});

    _read_button = make_action_button(group, "\xE2\xAC\x87  READ");
    // The visible text starts with a symbol, so assistive technology is given a plain name.
    _read_button->setAccessibleName(QString::fromUtf8(READ_NAME));
    // There is nothing to read from before a connection; after a command the button is enabled
    // again only if _running still holds.
    _read_button->setEnabled(false);
    connect_keeping_focus(_read_button, this, [this] { on_read_config(); });
    cells.push_back({elastic_padded(group, _read_button, margins(15, 15), CONTROL_PADDING_FLOOR_PX), Qt::AlignRight});

    _write_button = make_action_button(group, "\xE2\xAC\x86  WRITE");
    _write_button->setAccessibleName(QString::fromUtf8(WRITE_NAME));
    _write_button->setEnabled(false);
    connect_keeping_focus(_write_button, this, [this] { on_write_config(); });
    cells.push_back({elastic_padded(group, _write_button, margins(15, 15), CONTROL_PADDING_FLOOR_PX), Qt::AlignRight});
    // Comes last, because the heights can be evened out only when all three buttons exist.
    even_button_heights({_start_stop_button, _read_button, _write_button});
}

void ConfigWindow::_build_left_panel() {
    auto* panel = new QFrame(_main_frame);
    panel->setObjectName(QStringLiteral("leftPanel"));
    auto* panel_grid = new QGridLayout(panel);
    panel_grid->setContentsMargins(15, 15, 15, 15);
    panel_grid->setSpacing(0);
    panel_grid->setRowStretch(0, 0);
    // Row 1 is for the logo. It takes all the spare height, so the settings stay at the top and
    // the logo sits at the bottom.
    panel_grid->setRowStretch(1, 1);
    panel_grid->setColumnStretch(0, 1);
    auto* settings = new QFrame(panel);
    settings->setObjectName(QStringLiteral("settingsFrame"));
    auto* settings_grid = new QGridLayout(settings);
    settings_grid->setContentsMargins(0, 0, 0, 0);
    settings_grid->setSpacing(0);
    settings_grid->setColumnStretch(1, 1);
    _build_pickers(*settings_grid);
    panel_grid->addWidget(settings, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    _settings_frame = settings;
    _main_grid->addWidget(panel, 1, 0);
    // Kept for _build_logo(), which adds to this grid, and for the logo fitting, which reads its
    // margins.
    _left_grid = panel_grid;
}

// The loop index is at once the grid row, the place in _pickers and the number passed to the value
// hooks, so a new setting must take the same position in every table that is indexed this way.
void ConfigWindow::_build_pickers(QGridLayout& grid) {
    QWidget* frame = grid.parentWidget();
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        const PickerDefinition& definition = picker_definitions()[i];
        // The last row gets the wider vertical padding.
        const int vertical = i + 1 == PICKER_COUNT ? 15 : 9;
        const int row = static_cast<int>(i);
        QLabel* label = make_label(frame, QString::fromStdString(definition.label), FontRole::LABEL);
        grid.addLayout(padded_item(label, margins(15, vertical)), row, 0, Qt::AlignLeft);
        QComboBox* picker = make_picker(frame, SETTINGS_PICKER_CHARS);
        label->setBuddy(picker);
        for (const PickerChoice& choice : definition.choices) {
            // The setting's value travels as item data, apart from the text shown. The braces make
            // the compiler reject a value type that does not fit into unsigned.
            picker->addItem(QString::fromStdString(choice.text), QVariant::fromValue(unsigned{choice.value}));
        }
        // Adding the first entry to an empty combo box selects it, so the selection is cleared
        // again: no value is shown until a configuration has been read. This comes before the
        // hooks are connected, so none of it counts as a change.
        picker->setCurrentIndex(-1);
        picker->setEnabled(false);
        _pickers[i] = picker;
        // Every write of the value, also one that keeps it, runs the hooks.
        connect(picker, &QComboBox::currentIndexChanged, this, [this, i] { _on_picker_value_written(i); });
        // Choosing the entry already shown emits only activated. Choosing another emits both
        // signals, so the hooks run twice and must give the same result when repeated.
        connect(picker, &QComboBox::activated, this, [this, i] { _on_picker_value_written(i); });
        grid.addLayout(padded_item(picker, margins(15, vertical)), row, 1, Qt::AlignLeft);
    }
}

// Called from the startup task, hence QImage, which unlike QPixmap may be used outside the GUI
// thread. A missing or unreadable file gives a null source, which tells _build_logo() to leave the
// logo out.
LogoImages load_logo(double device_pixel_ratio) {
    const std::filesystem::path path = logo_path();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    LogoImages images{QImage(path_text(path)), {}};
    if (images.source.isNull()) {
        return images;
    }
    // The box is in logical pixels and the image is prepared for physical ones: a side of 200 at a
    // ratio of 1.5 allows 300 pixels.
    const QSize physical(static_cast<int>(std::lround(LOGO_BOX.width() * device_pixel_ratio)),
                         static_cast<int>(std::lround(LOGO_BOX.height() * device_pixel_ratio)));
    const QSize size = shrunk_to_fit(images.source.size(), physical);
    // An image that already has the right size is not resampled; QImage shares its data, so using
    // the source twice costs no second copy of the pixels.
    images.prepared = size == images.source.size() ? images.source : lanczos_resize(images.source, size);
    return images;
}

void ConfigWindow::_build_logo() {
    // Waits here if the image is still being loaded.
    LogoImages images = _startup_logo.get();
    // Without an image _logo_view stays null, which _fit_logo_to_height() checks for.
    if (images.source.isNull()) {
        return;
    }
    QWidget* panel = _left_grid->parentWidget();
    // The view also gets a loader that looks up the path and reads the file anew at each call; it
    // yields a null image if the file has since gone.
    _logo_view = new LogoView(
        std::move(images), LOGO_BOX, [] { return QImage(path_text(logo_path())); }, panel);
    _left_grid->addWidget(padded(panel, _logo_view, margins(5, 10)), 1, 0, Qt::AlignBottom | Qt::AlignLeft);
}

void ConfigWindow::_build_curve_editor() {
    _curve = new CurveFrame(_main_frame);
    _main_grid->addWidget(_curve->frame(), 1, 1);
    // The curve can be edited only once the control input is set to the analog channel, which
    // _on_control_input_changed() decides.
    _curve->set_enabled(false);
    // Mouse releases on the plot and edits reported by the frame share one handler. It compares
    // the whole curve with the baseline, so a release that moved nothing, or a second call for the
    // same edit, does no harm.
    connect(_curve->fig, &QCustomPlot::mouseRelease, this, [this] { _on_curve_release(); });
    connect(_curve, &CurveFrame::points_edited, this, [this] { _on_curve_release(); });
    // Disabled now, so the window's watch of the Tab controls would miss it.
    mark_keyboard_focus_of(*_curve->fig);
}

void ConfigWindow::_build_log_pane() {
    _log_frame = new LoggingHandlerFrame(_main_frame);
    _log_frame->text_view()->setAccessibleName(QString::fromUtf8(LOG_NAME));
    // No padding below, as the footer brings its own.
    _log_cell = padded(_main_frame, _log_frame, QMargins(10, 10, 10, 0));
    _main_grid->addWidget(_log_cell, 2, 0, 1, 2);
}

void ConfigWindow::_build_footer() {
    // The year is read once, when the window is built.
    const QString text = QStringLiteral("\u00A9 %1 Halvex").arg(QDate::currentDate().year());
    _footer = make_label(_main_frame, text, FontRole::FOOTER);
    _footer->setObjectName(QStringLiteral("footer"));
    _footer->setAlignment(Qt::AlignCenter);
    // The cell is kept because the logo fitting subtracts its preferred height from the room
    // available.
    _footer_cell = padded(_main_frame, _footer, margins(0, 4));
    _main_grid->addWidget(_footer_cell, 3, 0, 1, 2);
}

}  // namespace halvex::app
