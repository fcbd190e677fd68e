/*
 * Builds the footer text once, in the constructor, so the year shown is the one in which the label
 * was created.
 */
#include "app/look/footer_label.hpp"

#include <QDate>

#include "app/look/window_styles.hpp"

namespace halvex::app {

FooterLabel::FooterLabel(QWidget* parent)
    : QLabel(QStringLiteral("\u00A9 %1 Halvex").arg(QDate::currentDate().year()), parent) {
    setObjectName(QStringLiteral("footer"));
    setFont(window_font(FontRole::FOOTER));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    setAlignment(Qt::AlignCenter);
}

}  // namespace halvex::app
