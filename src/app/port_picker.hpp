// The port picker: a drop-down list that refreshes its choices just before
// it opens, however it is opened (a mouse press, F4, Alt+Down or Space).
#pragma once

#include <functional>

#include <QComboBox>

namespace halvex::app {

class PortPicker final : public QComboBox {
public:
    PortPicker(std::function<void()> before_opening, QWidget* parent);

    void showPopup() override;

    // The narrowest width at which the longest choice still shows whole.
    [[nodiscard]] int narrowest_width() const;

private:
    std::function<void()> _before_opening;
};

}  // namespace halvex::app
