#include "app/controls/control_group.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include <QLabel>
#include <QPushButton>

#include "app/controls/control_row.hpp"
#include "app/controls/port_picker.hpp"
#include "app/look/keyboard_focus.hpp"
#include "app/look/layout_padding.hpp"
#include "app/look/window_controls.hpp"
#include "app/look/window_styles.hpp"
#include "app/look/window_texts.hpp"

namespace halvex::app {

namespace {

constexpr int PORT_PICKER_CHARS = 35;
constexpr int BUTTON_CHARS = 10;
constexpr int STATUS_CHARS = 16;
// How far the row's side padding may give way on a narrow screen.
constexpr int PADDING_FLOOR_PX = 4;
// START/STOP shows either text; its symbols come from different fonts.
constexpr const char* START_STOP_TEXTS[] = {START_TEXT, STOP_TEXT};

QPushButton* make_action_button(QWidget* parent, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setFont(window_font(FontRole::BUTTON));
    // Ten characters of text plus the look's padding and border.
    button->setMinimumWidth(characters_width(button->font(), BUTTON_CHARS) + 2 * 8 + 2 * 2);
    apply_look(*button, ACTION_BUTTON_LOOK);
    return button;
}

// One height for the three buttons, whichever text START/STOP shows, so that
// the window does not shift when it changes.
void even_button_heights(std::initializer_list<QPushButton*> buttons) {
    QPushButton* start_stop = *buttons.begin();
    const QString shown = start_stop->text();
    int height = 0;
    for (const char* text : START_STOP_TEXTS) {
        start_stop->setText(QString::fromUtf8(text));
        height = std::max(height, start_stop->sizeHint().height());
    }
    start_stop->setText(shown);
    for (QPushButton* button : buttons) {
        height = std::max(height, button->sizeHint().height());
    }
    for (QPushButton* button : buttons) {
        button->setFixedHeight(height);
    }
}

}  // namespace

ControlGroup::ControlGroup(QWidget* parent) : QGroupBox(QStringLiteral(" Control "), parent) {
    setObjectName(QStringLiteral("controlGroup"));
    setFont(window_font(FontRole::LABEL_FRAME));
    // Made in the row's order, which is also the order of keyboard focus.
    std::vector<RowCell> cells{{_build_port_cell(), Qt::AlignLeft}};
    _start_stop_button = make_action_button(this, START_TEXT);
    show_running(false);
    connect_keeping_focus(_start_stop_button, this, [this] { emit start_stop_clicked(); });
    cells.push_back({_padded_cell(_start_stop_button), Qt::AlignLeft});
    cells.push_back({_build_status_cell(), Qt::AlignLeft, true});
    _read_button = _add_action_button(cells, "\xE2\xAC\x87  READ", READ_NAME);
    connect_keeping_focus(_read_button, this, [this] { emit read_clicked(); });
    _write_button = _add_action_button(cells, "\xE2\xAC\x86  WRITE", WRITE_NAME);
    connect_keeping_focus(_write_button, this, [this] { emit write_clicked(); });
    even_button_heights({_start_stop_button, _read_button, _write_button});
    _row = new WrappingRow(this, std::move(cells), 1);
}

// Label and picker share a cell, so that they stay siblings and together
// when the row wraps.
QWidget* ControlGroup::_build_port_cell() {
    QLabel* port_label = make_label(this, QStringLiteral("COM port:"), FontRole::LABEL);
    _port_picker = new PortPicker(this);
    set_up_picker(*_port_picker, PORT_PICKER_CHARS);
    port_label->setBuddy(_port_picker);
    connect(_port_picker, &PortPicker::about_to_open, this, &ControlGroup::port_list_opening);
    return elastic_padded_row(this, {{port_label, margins(15, 9)}, {_port_picker, margins(15, 15)}}, PADDING_FLOOR_PX);
}

// READ or WRITE: disabled until a connection is open, right-aligned.
QPushButton* ControlGroup::_add_action_button(std::vector<RowCell>& cells, const char* text, const char* name) {
    QPushButton* button = make_action_button(this, text);
    button->setAccessibleName(QString::fromUtf8(name));
    button->setEnabled(false);
    cells.push_back({_padded_cell(button), Qt::AlignRight});
    return button;
}

QWidget* ControlGroup::_build_status_cell() {
    _status_label = make_label(this, QString(), FontRole::STATUS);
    _status_label->setObjectName(QStringLiteral("statusLabel"));
    _status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    set_status(DISCONNECTED_TEXT, STATUS_DISCONNECTED_LOOK);
    // Sixteen characters wide; on a narrow screen the part of that width no
    // status text needs gives way like the padding.
    const int status_text_px = _status_label->sizeHint().width();
    const int status_slack_px = std::max(0, characters_width(_status_label->font(), STATUS_CHARS) - status_text_px);
    _status_label->setMinimumWidth(status_text_px);
    return elastic_padded(this, _status_label, QMargins(15, 15, 20 + status_slack_px, 15), PADDING_FLOOR_PX);
}

QWidget* ControlGroup::_padded_cell(QWidget* content) {
    return elastic_padded(this, content, margins(15, 15), PADDING_FLOOR_PX);
}

// A refresh must never move the user to a device they did not pick: START
// would open it and send it adapter commands.
void ControlGroup::set_port_choices(const std::vector<PortChoice>& choices, std::size_t preferred) {
    const std::optional<std::size_t> kept = _port_picker->chosen_among(choices);
    _port_picker->clear();
    for (const PortChoice& choice : choices) {
        _port_picker->add_choice(choice);
    }
    _port_picker->setCurrentIndex(static_cast<int>(kept.value_or(preferred)));
    // On a narrow screen the picker gives way down to its longest choice.
    _port_picker->setMinimumWidth(_port_picker->narrowest_width());
    _row->arrange();
}

int ControlGroup::one_line_width() const { return _row->one_line_width(); }

// The title and frame around the row stay; the row's lines depend on the width.
int ControlGroup::height_at(int width) const {
    const int row_now = _row->height_at(_row->wrapped() ? 0 : one_line_width());
    return sizeHint().height() - row_now + _row->height_at(width);
}

std::string ControlGroup::current_kind() const { return _port_picker->current_kind(); }

std::string ControlGroup::current_channel() const { return _port_picker->current_channel(); }

void ControlGroup::show_running(bool running) {
    _port_picker->setEnabled(!running);
    _start_stop_button->setText(QString::fromUtf8(running ? STOP_TEXT : START_TEXT));
    _start_stop_button->setAccessibleName(QString::fromUtf8(running ? STOP_NAME : START_NAME));
}

void ControlGroup::set_status(const char* text, const char* look) {
    const QString shown = QString::fromUtf8(text);
    _status_label->setText(shown);
    // The bullet is the status's colour on screen; a screen reader would say
    // "black circle" before the word.
    _status_label->setAccessibleName(shown.section(QStringLiteral("  "), -1));
    apply_look(*_status_label, look);
}

void ControlGroup::set_start_stop_enabled(bool enabled) { _start_stop_button->setEnabled(enabled); }

void ControlGroup::set_action_buttons_state(bool enabled) {
    _read_button->setEnabled(enabled);
    _write_button->setEnabled(enabled);
}

void ControlGroup::set_changed(bool changed) {
    apply_look(*_write_button, changed ? CHANGED_ACTION_BUTTON_LOOK : ACTION_BUTTON_LOOK);
}

}  // namespace halvex::app
