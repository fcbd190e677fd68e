#include "app/look/window_styles.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

#include "app/look/app_config.hpp"

namespace halvex::app {

namespace {

// Border of fields and buttons in their normal look.
constexpr const char* FIELD_BORDER = DARK_MODE ? "#6a6a6a" : "#a0a0a0";

struct FontStyle {
    int point_size;
    bool bold;
    bool italic;
};

FontStyle font_style(FontRole role) {
    switch (role) {
        case FontRole::LABEL:
            return {11, true, false};
        case FontRole::LABEL_FRAME:
            return {12, true, false};
        case FontRole::ENTRY:
            return {12, false, false};
        case FontRole::BUTTON:
            return {11, true, false};
        case FontRole::FOOTER:
            return {13, false, true};
        case FontRole::STATUS:
            return {13, true, false};
    }
    return {11, false, false};
}

// The buttons' symbols that the interface font may lack (DejaVu Sans has no
// U+23F9 for STOP): a subset of Symbola with only them, compiled in. Named as
// the buttons' second family, it draws them where Qt would otherwise load the
// whole of Symbola (3 MB) as the fallback, or find none on a system without.
QString symbols_family() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/halvex/fonts/halvex_symbols.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

QString frames_and_labels() {
    return QStringLiteral(
               "QWidget#configRoot, QFrame#mainFrame, QFrame#leftPanel, QFrame#settingsFrame { background: %1; }"
               "QLabel { background: %1; color: %2; }"
               "QLabel#footer { color: %3; border: none; }"
               "QLabel#statusLabel[look=\"disconnected\"] { color: %4; }"
               "QLabel#statusLabel[look=\"connected\"] { color: %5; }"
               "QGroupBox#controlGroup { background: %1; border: 1px solid %6; margin-top: 14px; padding-top: 6px; }"
               "QGroupBox#controlGroup::title { subcontrol-origin: margin; subcontrol-position: top left;"
               " left: 10px; padding: 0 2px; color: %7; background: %1; }")
        .arg(BG_COLOR, FG_COLOR, FOOTER_COLOR, STATUS_DISCONNECTED_COLOR, BRAND_COLOR, FIELD_BORDER, GROUP_TITLE_COLOR);
}

// Keyboard focus: a border two pixels wide, the padding one pixel narrower so
// that nothing moves. Its colour says changed or not, as without focus.
QString keyboard_focus_looks() {
    return QStringLiteral(
               "QComboBox[keyboard_focus=\"true\"] { border: 2px solid %1; padding: 0px 3px; }"
               "QComboBox[look=\"changed_picker\"][keyboard_focus=\"true\"] { border: 2px solid %2; }"
               "QPushButton[keyboard_focus=\"true\"] { border: 2px solid %1; padding: 4px 7px; }"
               "QPushButton[look=\"changed_action_button\"][keyboard_focus=\"true\"] { border: 2px solid %1;"
               " padding: 5px 8px; }"
               "QPlainTextEdit[keyboard_focus=\"true\"] { border: 1px solid %1; }")
        .arg(FOCUS_MARK_COLOR, BRAND_COLOR);
}

QString picker_looks() {
    return QStringLiteral(
               "QComboBox { padding: 1px 4px; background: %1; color: %2; border: 1px solid %3;"
               " selection-background-color: %1; selection-color: %2; }"
               "QComboBox:disabled { background: %1; color: %4; }"
               "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 16px;"
               " border: none; background: %1; }"
               "QComboBox::down-arrow { image: url(:/halvex/combo_arrow.png); width: 10px; height: 6px; }"
               "QComboBox::down-arrow:disabled { image: url(:/halvex/combo_arrow_disabled.png); }"
               "QComboBox[look=\"changed_picker\"] { border: 1px solid %5; }"
               "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
               " selection-background-color: %6; selection-color: %7; outline: none; }"
               // The list's entries are drawn as the drop-down list's own items;
               // styled, they also show a check mark at the current choice.
               "QComboBox::item { background: %1; color: %2; }"
               "QComboBox::item:selected { background: %6; color: %7; }")
        .arg(COMBO_BOX_COLOR, FG_COLOR, FIELD_BORDER, DISABLED_FG, BRAND_COLOR, LIST_HIGHLIGHT, LIST_HIGHLIGHT_TEXT);
}

QString button_looks() {
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 5px 8px; outline: none; }"
               "QPushButton:hover { background: %1; color: %2; }"
               "QPushButton:disabled { background: %1; color: %4; }"
               "QPushButton[look=\"changed_action_button\"] { color: %5; border: 2px solid %5; }"
               "QPushButton[look=\"changed_action_button\"]:hover { color: %5; }"
               "QPushButton[look=\"changed_action_button\"]:disabled { color: %4; }")
        .arg(BUTTON_BG, BUTTON_FG, FIELD_BORDER, DISABLED_FG, BRAND_COLOR);
}

}  // namespace

QFont window_font(FontRole role) {
    const FontStyle style = font_style(role);
    QFont font = QApplication::font();
    font.setPointSize(style.point_size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    if (role == FontRole::BUTTON && !symbols_family().isEmpty()) {
        // The family the font resolves to, not the platform's alias for it,
        // so that the list's first entry is the face the other texts get.
        font.setFamilies({QFontInfo(font).family(), symbols_family()});
    }
    return font;
}

int characters_width(const QFont& font, int characters) {
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * characters;
}

QString window_style_sheet() { return frames_and_labels() + picker_looks() + button_looks() + keyboard_focus_looks(); }

void apply_look(QWidget& widget, const char* look) {
    widget.setProperty(LOOK_PROPERTY, QString::fromLatin1(look));
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

QString look_of(const QWidget& widget) { return widget.property(LOOK_PROPERTY).toString(); }

}  // namespace halvex::app
