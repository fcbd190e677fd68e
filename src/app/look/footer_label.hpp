// The window's footer: a copyright line with the current year, centred.
#pragma once

#include <QLabel>

namespace halvex::app {

class FooterLabel final : public QLabel {
    Q_OBJECT

public:
    explicit FooterLabel(QWidget* parent);
};

}  // namespace halvex::app
