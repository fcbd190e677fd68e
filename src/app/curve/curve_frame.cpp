#include "app/curve/curve_frame.hpp"

#include <cmath>

#include <QGridLayout>
#include <QMouseEvent>

#include <qcustomplot.h>

#include "app/curve/curve_accessible.hpp"
#include "app/curve/curve_plot_buffers.hpp"
#include "app/curve/curve_plot_style.hpp"
#include "app/curve/label_placement.hpp"
#include "app/look/app_config.hpp"
#include "app/look/window_texts.hpp"

namespace halvex::app {

namespace {

constexpr double LINE_WIDTH_PT = 2.5;
constexpr double LINE_MARKER_PT = 10;
// The pickable markers have an area of 15 square points.
const double PICK_MARKER_PT = std::sqrt(15.0);
constexpr double ANNOTATION_PT = 10;
constexpr double ANNOTATION_ABOVE_PT = 15;
constexpr double ANNOTATION_BELOW_PT = 20;
// Points this close to the top get their text below them.
constexpr double ANNOTATION_FLIP_MARGIN = 10;
constexpr const char* CURVE_LAYER = "curve";
// The ring around the point the keys move.
constexpr double KEYBOARD_MARK_PT = 17;
constexpr double KEYBOARD_MARK_LINE_PT = 1.5;
// Room between a point's ring and its text.
constexpr double ANNOTATION_GAP_PX = 3;
// Air left beside a title that has to be broken into lines.
constexpr int TITLE_SIDE_MARGIN_PX = 16;

// Drawn whole also where a point sits on the axes' edge (0 V, 0 %; 5 V,
// 100 %): QCustomPlot clips a plottable to its axis rect, which cut those
// handles to quarter circles.
class WholeCurve final : public QCPCurve {
public:
    using QCPCurve::QCPCurve;

protected:
    [[nodiscard]] QRect clipRect() const override { return parentPlot()->viewport(); }
};

QCPScatterStyle disc_style(QCPScatterStyle::ScatterShape shape, const QColor& colour, double diameter_pt) {
    return QCPScatterStyle(shape, colour, colour, points_to_px(diameter_pt));
}

QString point_text(const CurvePoint& point) {
    return QStringLiteral("(%1, %2)")
        .arg(QString::fromStdString(fixed_decimal_text(point.voltage, 2)),
             QString::fromStdString(fixed_decimal_text(point.power, 0)));
}

}  // namespace

CurveFrame::CurveFrame(QWidget* master_frame)
    : QFrame(master_frame), fig(new CurvePlot(this, QString::fromLatin1(CURVE_LAYER))), points(initial_curve_points()) {
    setObjectName(QStringLiteral("curveFrame"));
    setStyleSheet(QStringLiteral("QFrame#curveFrame { background: %1; }").arg(PLOT_FIG_COLOR));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    grid->addWidget(fig, 0, 0);
    fig->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The plot paints every pixel of itself, so nothing beneath it needs
    // repainting when it is redrawn during a drag.
    fig->setAttribute(Qt::WA_OpaquePaintEvent);
    // The thick antialiased line is the costliest part of a drag step; drawing
    // it segment by segment is several times faster and looks the same at
    // this width.
    fig->setPlottingHint(QCP::phFastPolylines, true);

    connect(fig, &QCustomPlot::mouseRelease, this, &CurveFrame::on_release);
    connect(fig, &QCustomPlot::mousePress, this, &CurveFrame::on_pick);
    connect(fig, &QCustomPlot::mouseMove, this, &CurveFrame::on_move);
    connect(fig, &QCustomPlot::mouseDoubleClick, this, &CurveFrame::on_double_press);
    // The texts' places depend on the axes' size, known once laid out.
    connect(fig, &QCustomPlot::afterLayout, this, &CurveFrame::_place_annotations);
    fig->installEventFilter(this);
    fig->setFocusPolicy(Qt::StrongFocus);
    // Before anything makes the plot's accessible interface, which is kept.
    present_plot_as_chart(*fig);
    fig->setAccessibleName(QString::fromUtf8(CURVE_NAME));
    fig->setToolTip(QString::fromUtf8(CURVE_KEYS_TEXT));

    _build_axes();
    _build_curves();
    rewrite_plot();
}

void CurveFrame::_build_axes() {
    style_axes(*fig);
    _title = add_title(*fig);
}

// The pickable markers come first so that the line's circles cover them.
// Line, markers and annotations lie on the plot's curve layer, above axes,
// grid and title.
void CurveFrame::_build_curves() {
    fig->setCurrentLayer(QString::fromLatin1(CURVE_LAYER));
    _markers = new WholeCurve(fig->xAxis, fig->yAxis);
    _markers->setLineStyle(QCPCurve::lsNone);
    _line = new WholeCurve(fig->xAxis, fig->yAxis);
    _line->setLineStyle(QCPCurve::lsLine);
    _keyboard_mark = new WholeCurve(fig->xAxis, fig->yAxis);
    _keyboard_mark->setLineStyle(QCPCurve::lsNone);
    _keyboard_mark->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle,
                                                    QPen(QColor(PLOT_TEXT_COLOR), points_to_px(KEYBOARD_MARK_LINE_PT)),
                                                    Qt::NoBrush, points_to_px(KEYBOARD_MARK_PT)));
    _keyboard_mark->setVisible(false);
    _apply_opacity();
}

void CurveFrame::_add_annotation() {
    auto* anchor = new QCPItemTracer(fig);
    anchor->setStyle(QCPItemTracer::tsNone);
    anchor->position->setType(QCPItemPosition::ptPlotCoords);
    auto* text = new QCPItemText(fig);
    text->setClipToAxisRect(false);
    text->setFont(plot_font(ANNOTATION_PT));
    text->position->setType(QCPItemPosition::ptAbsolute);
    text->position->setParentAnchor(anchor->position);
    _annotations.push_back({anchor, text});
}

void CurveFrame::rewrite_plot() {
    QVector<double> voltages;
    QVector<double> powers;
    for (const CurvePoint& point : points) {
        voltages.push_back(point.voltage);
        powers.push_back(point.power);
    }
    _line->setData(voltages, powers);
    _markers->setData(voltages, powers);
    _keyboard_point = std::min(_keyboard_point, points.empty() ? 0 : points.size() - 1);
    if (!points.empty()) {
        const CurvePoint& marked = points[_keyboard_point];
        _keyboard_mark->setData({marked.voltage}, {marked.power});
    }
    while (_annotations.size() < points.size()) {
        _add_annotation();
    }
    for (std::size_t i = 0; i < _annotations.size(); ++i) {
        QCPItemText* text = _annotations[i].text;
        text->setVisible(i < points.size());
        if (i < points.size()) {
            _annotations[i].anchor->position->setCoords(points[i].voltage, points[i].power);
            text->setText(point_text(points[i]));
        }
    }
    _place_annotations();
    _tell_assistive_technology();
    _apply_opacity();
    _request_curve_redraw();
}

namespace {

// Where the text of a point goes when nothing is in its way: 15 points
// above it, or 20 below it near the top, its baseline there; ending at the
// point, or starting there for a point at 0 V.
QRectF usual_text_place(const CurvePoint& point, QPointF centre, QSizeF size, double descent_px) {
    const double offset_pt =
        point.power < AXIS_Y_MAX - ANNOTATION_FLIP_MARGIN ? ANNOTATION_ABOVE_PT : -ANNOTATION_BELOW_PT;
    const double bottom = centre.y() - points_to_px(offset_pt) + descent_px;
    const double left = point.voltage != 0.0 ? centre.x() - size.width() : centre.x();
    return {left, bottom - size.height(), size.width(), size.height()};
}

}  // namespace

// Each text as the item draws it: its box's top left corner at an offset in
// pixels from its point.
void CurveFrame::_place_annotations() {
    // Beside the axes best above and to the right: the tick labels are below
    // and to the left.
    const QRectF axes(fig->axisRect()->rect());
    const QRectF plot(fig->rect());
    const QRectF clear_of_ticks(QPointF(axes.left(), plot.top()), QPointF(plot.right(), axes.bottom()));
    CurveGeometry geometry{
        {}, points_to_px(KEYBOARD_MARK_PT) / 2, points_to_px(LINE_WIDTH_PT) / 2 + 1, plot, axes, clear_of_ticks};
    for (const CurvePoint& point : points) {
        geometry.points_px.emplace_back(fig->xAxis->coordToPixel(point.voltage), fig->yAxis->coordToPixel(point.power));
    }
    std::vector<std::vector<QRectF>> candidates;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QCPItemText* text = _annotations[i].text;
        const QFontMetrics metrics(text->font());
        // Measured as the item measures it for drawing.
        const int flags = static_cast<int>(Qt::TextDontClip | text->textAlignment());
        const QSizeF size = metrics.boundingRect(0, 0, 0, 0, flags, text->text()).size();
        const QPointF centre = geometry.points_px[i];
        candidates.push_back(label_candidates(centre, size,
                                              usual_text_place(points[i], centre, size, metrics.descent()),
                                              geometry.marker_radius_px + ANNOTATION_GAP_PX));
    }
    const std::vector<QRectF> places = place_labels(candidates, geometry);
    for (std::size_t i = 0; i < places.size(); ++i) {
        QCPItemText* text = _annotations[i].text;
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        const QPointF offset = places[i].topLeft() - geometry.points_px[i];
        text->position->setCoords(offset.x(), offset.y());
    }
}

// The plot draws its layers at each paint (see CurvePlot), so a paint is all
// a change of points needs; Qt makes one of however many come before it.
void CurveFrame::_request_curve_redraw() { fig->update(); }

// Plottables have no opacity of their own: the alpha of their pens, brushes
// and markers fades them. Title, axes and grid stay opaque.
void CurveFrame::_apply_opacity() {
    const double opacity = _enabled ? 1.0 : DISABLED_OPACITY;
    const QColor plot_colour = with_opacity(QColor(PLOT_COLOR), opacity);
    _line->setPen(QPen(plot_colour, points_to_px(LINE_WIDTH_PT)));
    _line->setScatterStyle(disc_style(QCPScatterStyle::ssCircle, plot_colour, LINE_MARKER_PT));
    _markers->setScatterStyle(disc_style(QCPScatterStyle::ssDisc, plot_colour, PICK_MARKER_PT));
    const QColor text_colour = with_opacity(QColor(PLOT_TEXT_COLOR), opacity);
    for (const Annotation& annotation : _annotations) {
        annotation.text->setColor(text_colour);
    }
}

void CurveFrame::set_enabled(bool enabled) {
    _enabled = enabled;
    // Tab reaches the plot only while its points can be moved.
    fig->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (!enabled && fig->hasFocus()) {
        focusNextChild();
    }
    _show_keyboard_mark();
    fig->axisRect()->setBackground(QColor(enabled ? PLOT_BG_COLOR : PLOT_DISABLED_BG_COLOR));
    _apply_opacity();
    fig->replot(QCustomPlot::rpQueuedReplot);
}

void CurveFrame::set_points(CurvePoints new_points) {
    points = std::move(new_points);
    _characteristic_known = true;
    rewrite_plot();
}

void CurveFrame::set_held_points(const CurvePoints& held) {
    _held_points = held;
    _tell_assistive_technology();
}

void CurveFrame::_tell_assistive_technology() {
    if (!_characteristic_known || points.empty()) {
        fig->setAccessibleDescription(QString::fromUtf8(NO_CHARACTERISTIC_TEXT));
        tell_selected_point(*fig, NO_CHARACTERISTIC_TEXT);
        return;
    }
    fig->setAccessibleDescription(QString::fromStdString(curve_said(points, _held_points)));
    const bool held = _held_points && _keyboard_point < _held_points->size();
    tell_selected_point(*fig, point_said(_keyboard_point, points[_keyboard_point],
                                         held ? std::optional((*_held_points)[_keyboard_point]) : std::nullopt));
}

std::optional<std::size_t> CurveFrame::_picked_point(const QPointF& position) const {
    const double reach = PICK_TOLERANCE_PX + points_to_px(PICK_MARKER_PT) / 2;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = fig->xAxis->coordToPixel(points[i].voltage) - position.x();
        const double dy = fig->yAxis->coordToPixel(points[i].power) - position.y();
        if (std::hypot(dx, dy) <= reach) {
            return i;
        }
    }
    return std::nullopt;
}

void CurveFrame::on_pick(QMouseEvent* event) {
    if (!_enabled) {
        return;
    }
    if (const auto picked = _picked_point(event->position())) {
        selected_point_id = picked;
        _keyboard_point = *picked;
        rewrite_plot();
    }
}

// Qt delivers the second press of a quick pair as a double-click instead of a
// press; it grabs a point all the same.
void CurveFrame::on_double_press(QMouseEvent* event) { on_pick(event); }

void CurveFrame::on_release(QMouseEvent*) { selected_point_id.reset(); }

void CurveFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const QString text = wrapped_title(_title->font(), width() - TITLE_SIDE_MARGIN_PX);
    if (text != _title->text()) {
        _title->setText(text);
        // The title's lines decide how narrow the plot may become.
        fig->updateGeometry();
        fig->replot(QCustomPlot::rpQueuedReplot);
    }
}

// The axes' transform is linear, so the same conversion serves inside the
// axes and beyond them: the drag goes on when the pointer leaves the plot.
void CurveFrame::on_move(QMouseEvent* event) {
    if (!selected_point_id || !_enabled) {
        return;
    }
    const double voltage = fig->xAxis->pixelToCoord(event->position().x());
    const double power = fig->yAxis->pixelToCoord(event->position().y());
    if (const auto moved = dragged_point(points, *selected_point_id, voltage, power)) {
        points[*selected_point_id] = *moved;
        rewrite_plot();
    }
}

}  // namespace halvex::app
