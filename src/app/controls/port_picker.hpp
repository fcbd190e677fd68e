// The port picker: a drop-down list that says when it is about to open,
// however it is opened (a mouse press, F4, Alt+Down or Space), so that its
// choices can be refreshed first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>

#include "app/controls/port_choices.hpp"

namespace halvex::app {

class PortPicker final : public QComboBox {
    Q_OBJECT

public:
    explicit PortPicker(QWidget* parent);

    void showPopup() override;
    // Wide enough for the longest choice, and for the given number of
    // characters when that is more.
    [[nodiscard]] QSize sizeHint() const override;

    // Adds the choice's label, keeping its adapter kind and channel beside it.
    void add_choice(const PortChoice& choice);
    // The adapter kind and channel of the shown choice, from its item data;
    // nothing on screen is read back. Without a choice, the SLCAN kind and no
    // channel.
    [[nodiscard]] std::string current_kind() const;
    [[nodiscard]] std::string current_channel() const;
    // The position among choices of the one shown now, when it is a port
    // (not "N/A") and is among them.
    [[nodiscard]] std::optional<std::size_t> chosen_among(const std::vector<PortChoice>& choices) const;

    // The narrowest width at which the longest choice still shows whole.
    [[nodiscard]] int narrowest_width() const;

signals:
    // Emitted before the list opens; what it shows then is the choices of
    // that moment.
    void about_to_open();

private:
    [[nodiscard]] int _longest_choice_px() const;
    [[nodiscard]] int _width_for_text(int text_px) const;
};

}  // namespace halvex::app
