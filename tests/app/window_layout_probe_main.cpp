// Opens the window showing a configuration on whatever screen the platform
// gives, and prints where every control ended up, for the small-screen tests:
//   screen <width> <height> <device pixel ratio>
//   window <width> <height>
//   fonts <number of font families the platform found>
//   control <kind> <x> <y> <width> <height> <hint width> <hint height> <text fits: 0/1> <text>
//   title <x> <y> <width> <height> <height the wrapped text needs>
//   plot <x> <y> <width> <height>
//   curvepoint <x> <y>                     (each point's centre, in order)
//   pointtext <x> <y> <width> <height>     (each point's text box)
//   controlrow <centre y of the port picker> <of START/STOP> <of WRITE>
//   scroll <viewport width> <height> <content width> <height>
//   tabbed <1 when Tab from START onto the log pane scrolled it into view>
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <qcustomplot.h>

#include "app/platform/stop_runner.hpp"
#include "app/window/config_window.hpp"
#include "console/logger.hpp"
#include "settled_layout.hpp"

namespace {

using namespace halvex;

protocol::MsgConfig shown_config() {
    using namespace protocol;
    return {.config_status = MsgConfigStatus::STATUS_OK,
            .control_motor_type = ControlMotorType::BLDC,
            .control_input = ControlInput::PWM,
            .control_temp_preset = ControlTemperaturePreset::TEMP_160_210,
            .control_fuse_setting = ControlFuseSetting::AMPS_20_4,
            .control_bldc_1_setting = ControlBldcSetting::ON_POLARITY_INVERTED,
            .control_bldc_2_setting = ControlBldcSetting::ON_POLARITY_NORMAL,
            .control_relay_setting = ControlRelaySetting::DRIVE_NEGATIVE,
            .control_pwm_in_polarity = ControlPwmInPolarity::INVERTED,
            .control_analog_in_characteristic = ControlAnalogInCharacteristic()};
}

void print_control(const QWidget& root, const char* kind, const QWidget& widget, const QString& text, int text_room) {
    const QRect rect(widget.mapTo(&root, QPoint(0, 0)), widget.size());
    const bool fits = widget.fontMetrics().horizontalAdvance(text) <= text_room;
    std::printf("control %s %d %d %d %d %d %d %d %s\n", kind, rect.x(), rect.y(), rect.width(), rect.height(),
                widget.sizeHint().width(), widget.sizeHint().height(), fits ? 1 : 0, text.toUtf8().constData());
}

// The width the style leaves for the shown choice.
int text_room(const QComboBox& picker) {
    QStyleOptionComboBox option;
    option.initFrom(&picker);
    option.editable = false;
    option.currentText = picker.currentText();
    return picker.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &picker).width();
}

void print_title(const QWidget& root, const QCustomPlot& plot) {
    const auto* title = qobject_cast<QCPTextElement*>(plot.plotLayout()->element(0, 0));
    if (title == nullptr) {
        return;
    }
    const QRect inner = title->rect();
    const QRect needed = QFontMetrics(title->font()).boundingRect(inner, title->textFlags(), title->text());
    const QPoint origin = plot.mapTo(&root, inner.topLeft());
    std::printf("title %d %d %d %d %d %d\n", origin.x(), origin.y(), inner.width(), inner.height(), needed.width(),
                needed.height());
}

// The curve and its point texts as drawn, in the window's pixels.
void print_curve(const QWidget& root, const app::CurveFrame& curve) {
    const QCustomPlot& plot = *curve.fig;
    const QPoint origin = plot.mapTo(&root, QPoint(0, 0));
    std::printf("plot %d %d %d %d\n", origin.x(), origin.y(), plot.width(), plot.height());
    for (const app::CurvePoint& point : curve.get_points()) {
        std::printf("curvepoint %.2f %.2f\n", origin.x() + plot.xAxis->coordToPixel(point.voltage),
                    origin.y() + plot.yAxis->coordToPixel(point.power));
    }
    for (std::size_t i = 0; i < curve.get_points().size(); ++i) {
        const QCPItemText* text = curve.annotation(i);
        const QPointF top_left = text->topLeft->pixelPosition() + QPointF(origin);
        const QPointF bottom_right = text->bottomRight->pixelPosition() + QPointF(origin);
        std::printf("pointtext %.2f %.2f %.2f %.2f\n", top_left.x(), top_left.y(), bottom_right.x() - top_left.x(),
                    bottom_right.y() - top_left.y());
    }
}

int centre_y(const QWidget& root, const QWidget& widget) { return widget.mapTo(&root, widget.rect().center()).y(); }

}  // namespace

int main(int argc, char** argv) {
    console::window_logger();
    QApplication application(argc, argv);
    app::ConfigWindow window([] {
        return std::vector<console::PortInfo>{{"/dev/ttyACM0", "USB-CAN adapter (ttyACM0)"}};
    });
    QWidget& root = *window.window();
    root.show();
    // A loaded machine (or a sanitizer build) may take far longer than Qt's
    // default 5 s to start the window.
    constexpr int EXPOSE_WAIT_MS = 60000;
    if (!QTest::qWaitForWindowExposed(&root, EXPOSE_WAIT_MS)) {
        return 2;
    }
    window.show_config(shown_config());
    app::test::wait_for_settled_layout(root);
    const QScreen* screen = root.screen();
    std::printf("screen %d %d %g\n", screen->size().width(), screen->size().height(), screen->devicePixelRatio());
    std::printf("window %d %d\n", root.width(), root.height());
    std::printf("fonts %d\n", static_cast<int>(QFontDatabase::families().size()));
    for (const QComboBox* picker : root.findChildren<QComboBox*>()) {
        print_control(root, "picker", *picker, picker->currentText(), text_room(*picker));
    }
    for (const QPushButton* button : root.findChildren<QPushButton*>()) {
        print_control(root, "button", *button, button->text(), button->contentsRect().width());
    }
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            print_control(root, "label", *label, label->text(), label->contentsRect().width());
        }
    }
    print_title(root, *window.curve_frame()->fig);
    print_curve(root, *window.curve_frame());
    std::printf("controlrow %d %d %d\n", centre_y(root, *window.port_picker()),
                centre_y(root, *window.start_stop_button()), centre_y(root, *window.write_button()));
    if (const auto* scroll = root.findChild<QScrollArea*>(QStringLiteral("mainScroll"))) {
        std::printf("scroll %d %d %d %d\n", scroll->viewport()->width(), scroll->viewport()->height(),
                    scroll->widget()->width(), scroll->widget()->height());
        // Disconnected, the pickers take no focus: the log pane at the
        // bottom is the next stop after START.
        window.start_stop_button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.start_stop_button(), Qt::Key_Tab);
        const QWidget* log = window.log_frame()->text_view();
        const QRect in_view(log->mapTo(scroll->viewport(), QPoint(0, 0)), log->size());
        std::printf("tabbed %d\n", log->hasFocus() && scroll->viewport()->rect().intersects(in_view) ? 1 : 0);
    }
    std::fflush(stdout);
#ifdef _WIN32
    // As the program ends on Windows: ExitProcess could hang in the DLLs' detach code.
    app::end_process_at_once(0);
#endif
    return 0;
}
