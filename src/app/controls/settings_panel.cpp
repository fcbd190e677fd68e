/*
 * Builds a grid of labelled combo boxes, one row per entry of picker_definitions(), and moves byte
 * values in and out of them. Each item stores its byte as item data, so value() reads the current
 * item's data and set_value() searches for it. User choices and program writes both end in
 * value_written, which carries only the picker's index; a receiver calls value() for the byte.
 */
#include "app/controls/settings_panel.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVariant>

#include "app/look/layout_padding.hpp"
#include "app/look/window_controls.hpp"
#include "app/look/window_styles.hpp"

namespace halvex::app {

namespace {

constexpr int SETTINGS_PICKER_CHARS = 28;

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("settingsFrame"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(1, 1);
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        _add_row(*grid, i);
    }
}

// Label and picker stay siblings, so that assistive technology relates them.
void SettingsPanel::_add_row(QGridLayout& grid, std::size_t index) {
    const PickerDefinition& definition = picker_definitions()[index];
    // The last row gets the larger vertical margin: with eight pickers, index 7 takes 15 and
    // indexes 0 to 6 take 9.
    const int vertical = index + 1 == PICKER_COUNT ? 15 : 9;
    const int row = static_cast<int>(index);
    QLabel* label = make_label(this, QString::fromStdString(definition.label), FontRole::LABEL);
    grid.addLayout(padded_item(label, margins(15, vertical)), row, 0, Qt::AlignLeft);
    auto* picker = new QComboBox(this);
    set_up_picker(*picker, SETTINGS_PICKER_CHARS);
    // Never narrower than the size hint; on a narrow screen the plot beside
    // the pickers gives way.
    picker->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    label->setBuddy(picker);
    for (const PickerChoice& choice : definition.choices) {
        // Stored as unsigned, the type that value() reads back and set_value() searches for;
        // change all three together.
        picker->addItem(QString::fromStdString(choice.text), QVariant::fromValue(unsigned{choice.value}));
    }
    // Adding the first item to an empty combo box can select it, so the choice is cleared here.
    // This happens before the signals are connected, so building the panel reports no write.
    picker->setCurrentIndex(-1);
    picker->setEnabled(false);
    _pickers[index] = picker;
    // A choice made again from the list changes no index but is a write.
    connect(picker, &QComboBox::currentIndexChanged, this, [this, index] { emit value_written(index); });
    connect(picker, &QComboBox::activated, this, [this, index] { emit value_written(index); });
    grid.addLayout(padded_item(picker, margins(15, vertical)), row, 1, Qt::AlignLeft);
}

std::optional<std::uint8_t> SettingsPanel::value(std::size_t index) const {
    const QComboBox& picker = *_pickers.at(index);
    if (picker.currentIndex() < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(picker.currentData().toUInt());
}

// A write that keeps the choice raises no signal of the picker's own.
void SettingsPanel::set_value(std::size_t index, std::uint8_t value) {
    QComboBox& picker = *_pickers.at(index);
    // findData gives -1 for a byte the picker lacks, which clears the choice below. If no choice
    // was shown already, -1 equals the current index and the write is still reported.
    const int position = picker.findData(QVariant::fromValue(unsigned{value}));
    if (picker.currentIndex() == position) {
        emit value_written(index);
    } else {
        picker.setCurrentIndex(position);
    }
}

std::vector<QString> SettingsPanel::texts() const {
    std::vector<QString> texts;
    for (const QComboBox* picker : _pickers) {
        texts.push_back(picker->currentText());
    }
    return texts;
}

void SettingsPanel::set_pickers_state(PickerState state) {
    for (QComboBox* picker : _pickers) {
        picker->setEnabled(state == PickerState::READONLY);
    }
}

void SettingsPanel::set_changed(std::size_t index, bool changed, const QString& held) {
    QComboBox& picker = *_pickers.at(index);
    apply_look(picker, changed ? CHANGED_PICKER_LOOK : PICKER_LOOK);
    // held is used only while changed is true; otherwise the description is emptied.
    picker.setAccessibleDescription(changed ? QStringLiteral("changed; the controller holds %1").arg(held) : QString());
}

void SettingsPanel::clear_changed() {
    for (QComboBox* picker : _pickers) {
        apply_look(*picker, PICKER_LOOK);
        picker->setAccessibleDescription(QString());
    }
}

}  // namespace halvex::app
