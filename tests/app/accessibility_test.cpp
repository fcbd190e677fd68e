// What assistive technology reads from the window: every control's name,
// the settings pickers and the port picker labelled by their labels, the
// plot's points in words; and the plot's place in the Tab order.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <qcustomplot.h>

#include "app/controls/display_tables.hpp"
#include "app/curve/curve_accessible.hpp"
#include "app/look/window_styles.hpp"
#include "app/look/window_texts.hpp"
#include "support/example_record.hpp"
#include "window_fixture.hpp"
#include "window_probe.hpp"

namespace halvex::app {
namespace {

using AccessibilityTest = test::WindowTest;

QAccessibleInterface* accessible(QWidget* widget) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(interface, nullptr) << widget->metaObject()->className();
    return interface;
}

protocol::MsgConfig config_with_input(protocol::ControlInput input) {
    protocol::MsgConfig record = testing::example_record();
    record.control_input = input;
    return record;
}

QString name_of(QWidget* widget) { return accessible(widget)->text(QAccessible::Name); }

// The texts of the labels that label the widget.
QStringList labels_of(QWidget* widget) {
    QStringList texts;
    for (const auto& [label, relation] : accessible(widget)->relations(QAccessible::Label)) {
        texts.push_back(label->text(QAccessible::Name));
    }
    return texts;
}

TEST_F(AccessibilityTest, TheButtonsLogAndPlotAreReadByTheirWords) {
    EXPECT_EQ(name_of(window->start_stop_button()), START_NAME);
    EXPECT_EQ(window->start_stop_button()->text(), QString::fromUtf8(START_TEXT));
    EXPECT_EQ(name_of(window->read_button()), READ_NAME);
    EXPECT_EQ(name_of(window->write_button()), WRITE_NAME);
    EXPECT_EQ(name_of(window->log_frame()->text_view()), LOG_NAME);
    EXPECT_EQ(name_of(window->curve_frame()->fig), CURVE_NAME);
    // The status's bullet is its colour on screen, not a word.
    EXPECT_EQ(name_of(window->status_label()), "Disconnected");
    // Disconnected, the placeholders are no characteristic.
    EXPECT_EQ(accessible(window->curve_frame()->fig)->text(QAccessible::Description), NO_CHARACTERISTIC_TEXT);
}

// Qt names a labelled combo box by its value on Linux and by its label on
// Windows (where the value is read as the value): a screen reader says
// "Motor type, combo box, BLDC" on both.
void expect_labelled_and_valued(QWidget* picker, const QString& label, const QString& value) {
    EXPECT_EQ(labels_of(picker), QStringList{label});
#ifdef _WIN32
    EXPECT_EQ(name_of(picker), label);
    EXPECT_EQ(accessible(picker)->text(QAccessible::Value), value) << label.toStdString();
#else
    EXPECT_EQ(name_of(picker), value) << label.toStdString();
#endif
}

TEST_F(AccessibilityTest, EveryPickerIsLabelledByItsLabelAndNamedByItsValue) {
    ports = {{"COM7", "USB-CAN adapter (COM7)"}};
    window->update_ports_list();
    expect_labelled_and_valued(window->port_picker(), "COM port:", "COM7  |  USB-CAN adapter ");
    window->show_config(config_with_input(protocol::ControlInput::PWM));
    for (std::size_t i = 0; i < PICKER_COUNT; ++i) {
        QComboBox* picker = window->picker(i);
        expect_labelled_and_valued(picker, QString::fromStdString(picker_definitions()[i].label),
                                   picker->currentText());
    }
    EXPECT_EQ(window->picker(MOTOR_TYPE_PICKER)->currentText(), "BLDC");
}

// The plot follows the eight pickers in the Tab order, and only while its
// points can be moved.
TEST_F(AccessibilityTest, TabReachesThePlotAfterThePickersOnlyWhileTheEditorIsEnabled) {
    ConfigWindowProbe::set_running(*window, true);
    window->settings_panel()->set_pickers_state(PickerState::READONLY);
    QApplication::setActiveWindow(window->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    QWidget* plot = window->curve_frame()->fig;
    QWidget* last_picker = window->picker(PICKER_COUNT - 1);
    const auto after_last_picker = [&] {
        last_picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(last_picker, Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    EXPECT_NE(after_last_picker(), plot);
    test::choose_by_keys(*window->picker(CONTROL_INPUT_PICKER), "0-5V sensor");
    EXPECT_EQ(after_last_picker(), plot);
    QTest::keyClick(plot, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), last_picker);
    ConfigWindowProbe::set_running(*window, false);
}

// A key on the plot is an edit like a drag: the WRITE button shows that the
// curve differs from the one read.
TEST_F(AccessibilityTest, AKeyOnThePlotMarksTheChangeLikeADrag) {
    ConfigWindowProbe::set_running(*window, true);
    window->show_config(config_with_input(protocol::ControlInput::ANALOG_CHANNEL));
    QWidget* plot = window->curve_frame()->fig;
    QTest::keyClick(plot, Qt::Key_3);
    EXPECT_FALSE(window->is_config_dirty());
    QTest::keyClick(plot, Qt::Key_Up);
    EXPECT_TRUE(window->is_config_dirty());
    EXPECT_EQ(look_of(*window->write_button()), CHANGED_ACTION_BUTTON_LOOK);
    QTest::keyClick(plot, Qt::Key_Down);
    EXPECT_FALSE(window->is_config_dirty());
    EXPECT_EQ(look_of(*window->write_button()), ACTION_BUTTON_LOOK);
    ConfigWindowProbe::set_running(*window, false);
}

}  // namespace
}  // namespace halvex::app
