// The eight labelled settings pickers, built from the settings table, each
// item carrying its byte as item data. The panel shows values and reports
// every write of one; what a value means is for the window to decide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QFrame>
#include <QString>

#include "app/controls/display_tables.hpp"

class QComboBox;
class QGridLayout;

namespace halvex::app {

enum class PickerState { DISABLED, READONLY };

class SettingsPanel final : public QFrame {
    Q_OBJECT

public:
    // The pickers start disabled and show no choice.
    explicit SettingsPanel(QWidget* parent);

    // The byte of the shown choice; none while the picker shows no choice.
    [[nodiscard]] std::optional<std::uint8_t> value(std::size_t index) const;
    // Shows the choice of the given byte, or no choice for a byte the picker
    // does not offer. Reports the write also when the choice stays.
    void set_value(std::size_t index, std::uint8_t value);
    // The pickers' shown texts, in picker order ("" for no choice).
    [[nodiscard]] std::vector<QString> texts() const;

    // Disabled, or read-only: a choice can be made from the list only.
    void set_pickers_state(PickerState state);
    // The changed look on one picker, or the normal look. A changed picker
    // also tells assistive technology, which sees no border: "changed; the
    // controller holds held".
    void set_changed(std::size_t index, bool changed, const QString& held);
    // The normal look on all eight.
    void clear_changed();

    [[nodiscard]] QComboBox* picker(std::size_t index) const { return _pickers.at(index); }

signals:
    // Picker index's value was written, by the user or by the program, also
    // when the write kept the value.
    void value_written(std::size_t index);

private:
    void _add_row(QGridLayout& grid, std::size_t index);

    std::array<QComboBox*, PICKER_COUNT> _pickers{};
};

}  // namespace halvex::app
