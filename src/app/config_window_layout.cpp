// Building the window's widgets, top to bottom.
#include <filesystem>
#include <functional>

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>

#include <qcustomplot.h>

#include "app/assets.hpp"
#include "app/config_window.hpp"
#include "app/curve_frame.hpp"
#include "app/lanczos.hpp"
#include "app/layout_padding.hpp"
#include "app/log_widget.hpp"
#include "app/window_styles.hpp"
#include "app/window_texts.hpp"

namespace halvex::app {

namespace {

constexpr int PORT_PICKER_CHARS = 35;
constexpr int SETTINGS_PICKER_CHARS = 28;
constexpr int BUTTON_CHARS = 10;
constexpr int STATUS_CHARS = 16;

// Runs a callback on a press of mouse button 1 on the watched widget, before
// the widget itself sees the press. A child of the widget, so it goes with it.
class LeftPressFilter final : public QObject {
public:
    LeftPressFilter(QWidget* watched, std::function<void()> on_press)
        : QObject(watched), _on_press(std::move(on_press)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            _on_press();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _on_press;
};

QLabel* make_label(QWidget* parent, const QString& text, FontRole role) {
    auto* label = new QLabel(text, parent);
    label->setFont(window_font(role));
    return label;
}

QComboBox* make_picker(QWidget* parent, int characters) {
    auto* picker = new QComboBox(parent);
    picker->setEditable(false);
    picker->setFont(window_font(FontRole::ENTRY));
    picker->view()->setFont(window_font(FontRole::ENTRY));
    picker->setMinimumContentsLength(characters);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    apply_look(*picker, PICKER_LOOK);
    return picker;
}

QPushButton* make_action_button(QWidget* parent, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setFont(window_font(FontRole::BUTTON));
    // Ten characters of text plus the look's padding and border.
    button->setMinimumWidth(characters_width(button->font(), BUTTON_CHARS) + 2 * 8 + 2 * 2);
    apply_look(*button, ACTION_BUTTON_LOOK);
    return button;
}

}  // namespace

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
    for (const auto& [row, stretch] : {std::pair{0, 0}, {1, 2}, {2, 1}, {3, 0}}) {
        grid->setRowStretch(row, stretch);
    }
    _main_frame = main_frame;
    _main_grid = grid;
}

void ConfigWindow::_build_control_group() {
    auto* group = new QGroupBox(QStringLiteral(" Control "), _main_frame);
    group->setObjectName(QStringLiteral("controlGroup"));
    group->setFont(window_font(FontRole::LABEL_FRAME));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(3, 1);
    grid->addWidget(padded(group, make_label(group, QStringLiteral("COM port:"), FontRole::LABEL), margins(15, 9)), 0,
                    0, Qt::AlignLeft);
    _port_picker = make_picker(group, PORT_PICKER_CHARS);
    // The list is refreshed before the press opens it.
    new LeftPressFilter(_port_picker, [this] { update_ports_list(); });
    grid->addWidget(padded(group, _port_picker, margins(15, 15)), 0, 1, Qt::AlignLeft);
    update_ports_list();
    _build_control_buttons(*grid);
    _main_grid->addWidget(padded(_main_frame, group, margins(10, 10)), 0, 0, 1, 2);
}

void ConfigWindow::_build_control_buttons(QGridLayout& grid) {
    QWidget* group = grid.parentWidget();
    _start_stop_button = make_action_button(group, START_TEXT);
    connect(_start_stop_button, &QPushButton::clicked, this, [this] { run_control(!_running); });
    grid.addWidget(padded(group, _start_stop_button, margins(15, 15)), 0, 2, Qt::AlignLeft);

    _status_label = make_label(group, QString(), FontRole::STATUS);
    _status_label->setObjectName(QStringLiteral("statusLabel"));
    _status_label->setMinimumWidth(characters_width(_status_label->font(), STATUS_CHARS));
    _status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _set_status(DISCONNECTED_TEXT, STATUS_DISCONNECTED_LOOK);
    grid.addWidget(padded(group, _status_label, QMargins(15, 15, 20, 15)), 0, 3, Qt::AlignLeft);

    _read_button = make_action_button(group, "\xE2\xAC\x87  READ");
    _read_button->setEnabled(false);
    connect(_read_button, &QPushButton::clicked, this, &ConfigWindow::on_read_config);
    grid.addWidget(padded(group, _read_button, margins(15, 15)), 0, 4, Qt::AlignRight);

    _write_button = make_action_button(group, "\xE2\xAC\x86  WRITE");
    _write_button->setEnabled(false);
    connect(_write_button, &QPushButton::clicked, this, &ConfigWindow::on_write_config);
    grid.addWidget(padded(group, _write_button, margins(15, 15)), 0, 5, Qt::AlignRight);
}

void ConfigWindow::_build_left_panel() {
    auto* panel = new QFrame(_main_frame);
    panel->setObjectName(QStringLiteral("leftPanel"));
    auto* panel_grid = new QGridLayout(panel);
    panel_grid->setContentsMargins(15, 15, 15, 15);
    panel_grid->setSpacing(0);
    panel_grid->setRowStretch(0, 0);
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
    _main_grid->addWidget(panel, 1, 0);
    _left_grid = panel_grid;
}

void ConfigWindow::_build_pickers(QGridLayout& grid) {
    QWidget* frame = grid.parentWidget();
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        const PickerDefinition& definition = picker_definitions()[i];
        const int vertical = i + 1 == PICKER_COUNT ? 15 : 9;
        const int row = static_cast<int>(i);
        grid.addWidget(padded(frame, make_label(frame, QString::fromStdString(definition.label), FontRole::LABEL),
                              margins(15, vertical)),
                       row, 0, Qt::AlignLeft);
        QComboBox* picker = make_picker(frame, SETTINGS_PICKER_CHARS);
        for (const std::string& choice : definition.choices) {
            picker->addItem(QString::fromStdString(choice));
        }
        picker->setCurrentIndex(-1);
        picker->setEnabled(false);
        _pickers[i] = picker;
        // Every write of the value, also one that keeps it, runs the hooks.
        connect(picker, &QComboBox::currentIndexChanged, this, [this, i] { _on_picker_value_written(i); });
        connect(picker, &QComboBox::activated, this, [this, i] { _on_picker_value_written(i); });
        grid.addWidget(padded(frame, picker, margins(15, vertical)), row, 1, Qt::AlignLeft);
    }
}

QImage load_logo() {
    const std::filesystem::path path = logo_path();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    const QImage original(QString::fromStdString(path.string()));
    const QSize size = shrunk_to_fit(original.size(), LOGO_BOX);
    return original.isNull() || size == original.size() ? original : lanczos_resize(original, size);
}

void ConfigWindow::_build_logo() {
    _logo_image = _startup_logo.get();
    if (_logo_image.isNull()) {
        return;
    }
    QWidget* panel = _left_grid->parentWidget();
    _logo_label = new QLabel(panel);
    _logo_label->setPixmap(QPixmap::fromImage(_logo_image));
    _left_grid->addWidget(padded(panel, _logo_label, margins(5, 10)), 1, 0, Qt::AlignBottom | Qt::AlignLeft);
}

void ConfigWindow::_build_curve_editor() {
    _curve = new CurveFrame(_main_frame);
    _main_grid->addWidget(_curve->frame(), 1, 1);
    _curve->set_enabled(false);
    connect(_curve->fig, &QCustomPlot::mouseRelease, this, [this] { _on_curve_release(); });
}

void ConfigWindow::_build_log_pane() {
    _log_frame = new LoggingHandlerFrame(_main_frame);
    _main_grid->addWidget(padded(_main_frame, _log_frame, QMargins(10, 10, 10, 0)), 2, 0, 1, 2);
}

void ConfigWindow::_build_footer() {
    const QString text = QStringLiteral("\u00A9 %1 Halvex").arg(QDate::currentDate().year());
    _footer = make_label(_main_frame, text, FontRole::FOOTER);
    _footer->setObjectName(QStringLiteral("footer"));
    _footer->setAlignment(Qt::AlignCenter);
    _main_grid->addWidget(padded(_main_frame, _footer, margins(0, 4)), 3, 0, 1, 2);
}

}  // namespace halvex::app
