/*
 * Turns the curve's points into sentences and exposes the plot to assistive technology as a chart
 * with a value. The value travels through a dynamic property on the plot widget:
 * tell_selected_point() writes it and PlotAsChart reads it when asked. The factory recognises the
 * plot by its object name, which present_plot_as_chart() sets.
 */
#include "app/curve/curve_accessible.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace halvex::app {

namespace {

constexpr const char* CHART_NAME = "halvexCurvePlot";
// Where the plot keeps the text of the point its keys move.
constexpr const char* VALUE_PROPERTY = "halvexSelectedPoint";

// Qt presents a plain widget as a filler, which a screen reader skips; a
// chart with a value is read and can be operated.
class PlotAsChart final : public QAccessibleWidget {
public:
    explicit PlotAsChart(QWidget* plot) : QAccessibleWidget(plot, QAccessible::Chart) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return widget()->property(VALUE_PROPERTY).toString();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* plot_factory(const QString& /*class_name*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && widget->objectName() == QLatin1String(CHART_NAME)) {
        return new PlotAsChart(widget);
    }
    // Null declines the object, so Qt goes on to its other ways of making an interface.
    return nullptr;
}

}  // namespace

std::string point_said(std::size_t index, const CurvePoint& point, const std::optional<CurvePoint>& held) {
    const auto said = [](const CurvePoint& p) {
        return fixed_decimal_text(p.voltage, 2) + " V, " + fixed_decimal_text(p.power, 0) + " %";
    };
    std::string text = "Point " + std::to_string(index + 1) + ": " + said(point);
    if (held && *held != point) {
        text += ", changed; the controller holds " + said(*held);
    }
    return text;
}

std::string curve_said(const CurvePoints& points, const std::optional<CurvePoints>& held) {
    std::string text;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // held may have fewer points than the curve; a point without a counterpart is described
        // without a comparison.
        const bool known = held && i < held->size();
        text += (i > 0 ? "; " : "") + point_said(i, points[i], known ? std::optional((*held)[i]) : std::nullopt);
    }
    return text + ". " + CURVE_KEYS_TEXT;
}

void tell_selected_point(QWidget& plot, const std::string& text) {
    const QString value = QString::fromStdString(text);
    // Redraws that leave the text as it was stop here, so the same value is not announced again.
    if (plot.property(VALUE_PROPERTY).toString() == value) {
        return;
    }
    // The property must be set before the event goes out, since a listener may answer by asking
    // for the value.
    plot.setProperty(VALUE_PROPERTY, value);
    QAccessibleValueChangeEvent changed(&plot, value);
    QAccessible::updateAccessibility(&changed);
}

void present_plot_as_chart(QWidget& plot) {
    static const bool installed = [] {
        QAccessible::installFactory(plot_factory);
        return true;
    }();
    (void)installed;
    plot.setObjectName(QLatin1String(CHART_NAME));
}

}  // namespace halvex::app
