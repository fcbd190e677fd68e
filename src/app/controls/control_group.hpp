// The Control group: the port picker, START/STOP, the connection's status,
// READ and WRITE, on one line, or on two when the group is too narrow for
// them. It shows what the window tells it and reports presses; the window
// decides what they do.
#pragma once

#include <string>
#include <vector>

#include <QGroupBox>

#include "app/controls/control_row.hpp"
#include "app/controls/port_choices.hpp"

class QLabel;
class QPushButton;

namespace halvex::app {

class PortPicker;
class WrappingRow;

class ControlGroup final : public QGroupBox {
    Q_OBJECT

public:
    // START shown, READ and WRITE disabled, "Disconnected", no port choices.
    explicit ControlGroup(QWidget* parent);

    // Replaces the port choices. The port chosen before stays chosen while it
    // is among them (the same adapter kind and channel); the preferred one is
    // chosen when nothing was chosen yet or the choice went away.
    void set_port_choices(const std::vector<PortChoice>& choices, std::size_t preferred);
    // The adapter kind and channel of the chosen port.
    [[nodiscard]] std::string current_kind() const;
    [[nodiscard]] std::string current_channel() const;

    // STOP and a fixed port while running; START and a free port choice otherwise.
    void show_running(bool running);
    void set_status(const char* text, const char* look);
    // START/STOP's own state, which the busy state takes away.
    void set_start_stop_enabled(bool enabled);
    // READ and WRITE.
    void set_action_buttons_state(bool enabled);
    // WRITE's changed look: the screen holds changes that are not written.
    void set_changed(bool changed);

    [[nodiscard]] PortPicker* port_picker() const { return _port_picker; }
    [[nodiscard]] QPushButton* start_stop_button() const { return _start_stop_button; }
    [[nodiscard]] QPushButton* read_button() const { return _read_button; }
    [[nodiscard]] QPushButton* write_button() const { return _write_button; }
    [[nodiscard]] QLabel* status_label() const { return _status_label; }

    // The group's width below which its row wraps, and its preferred height
    // at a given width.
    [[nodiscard]] int one_line_width() const;
    [[nodiscard]] int height_at(int width) const;

signals:
    // The port list is about to open, by mouse or by keyboard.
    void port_list_opening();
    void start_stop_clicked();
    void read_clicked();
    void write_clicked();

private:
    [[nodiscard]] QWidget* _build_port_cell();
    [[nodiscard]] QWidget* _build_status_cell();
    [[nodiscard]] QWidget* _padded_cell(QWidget* content);
    [[nodiscard]] QPushButton* _add_action_button(std::vector<RowCell>& cells, const char* text, const char* name);

    PortPicker* _port_picker = nullptr;
    QPushButton* _start_stop_button = nullptr;
    QLabel* _status_label = nullptr;
    QPushButton* _read_button = nullptr;
    QPushButton* _write_button = nullptr;
    WrappingRow* _row = nullptr;
};

}  // namespace halvex::app
