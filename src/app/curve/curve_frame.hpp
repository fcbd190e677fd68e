// The characteristic curve editor: a plot of fan power against sensor input
// voltage whose points the user drags with the mouse or moves with keys.
#pragma once

#include <optional>
#include <vector>

#include <QFrame>

#include "app/curve/curve_points.hpp"

class QCustomPlot;
class QKeyEvent;
class QCPCurve;
class QCPItemText;
class QCPItemTracer;
class QCPTextElement;
class QMouseEvent;

namespace halvex::app {

// The figure's resolution: sizes given in points are converted with it.
inline constexpr double PLOT_DPI = 100.0;
inline constexpr double PX_PER_PT = PLOT_DPI / 72.0;
// How far from a marker's edge, in pixels, a press still picks it.
inline constexpr double PICK_TOLERANCE_PX = 8.0;
inline constexpr double DISABLED_OPACITY = 0.25;
inline constexpr const char* PLOT_TITLE = "Grab and move points to configure Power(Uin) in 0-5V sensor mode";

class CurveFrame final : public QFrame {
    Q_OBJECT

public:
    explicit CurveFrame(QWidget* master_frame);

    void set_enabled(bool enabled);
    // The controller's (or a file's) points: the characteristic is known.
    void set_points(CurvePoints points);
    // What the controller holds, which assistive technology is told beside a
    // point that differs from it.
    void set_held_points(const CurvePoints& held);
    [[nodiscard]] const CurvePoints& get_points() const { return points; }
    void rewrite_plot();

    void on_pick(QMouseEvent* event);
    void on_move(QMouseEvent* event);
    void on_release(QMouseEvent* event);
    // A press that arrives as a double-click, when it comes soon after a click.
    void on_double_press(QMouseEvent* event);

    // The point the keys move, marked while the plot has focus; a press on
    // a point selects it too.
    [[nodiscard]] std::size_t keyboard_point() const { return _keyboard_point; }

signals:
    // A key moved a point. (A drag ends with a button release on fig.)
    void points_edited();

public:
    // The outer frame placed in the window's grid.
    [[nodiscard]] QFrame* frame() { return this; }
    [[nodiscard]] bool is_enabled() const { return _enabled; }
    [[nodiscard]] std::optional<std::size_t> selected_point() const { return selected_point_id; }
    // Annotation i, for inspection; only the first points.size() are visible.
    [[nodiscard]] QCPItemText* annotation(std::size_t index) const { return _annotations.at(index).text; }
    [[nodiscard]] QCPCurve* line() const { return _line; }

    // Others register their own mouse handlers on it.
    QCustomPlot* fig;

protected:
    // A plot narrower than the title breaks it into lines.
    void resizeEvent(QResizeEvent* event) override;
    // The plot's keys and focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Annotation {
        QCPItemTracer* anchor;
        QCPItemText* text;
    };

    void _build_axes();
    void _build_curves();
    void _add_annotation();
    void _apply_opacity();
    void _request_curve_redraw();
    void _place_annotations();
    void _tell_assistive_technology();
    void _show_keyboard_mark();
    [[nodiscard]] bool _on_key(const QKeyEvent& event);
    void _move_keyboard_point(int voltage_steps, double power_change);
    [[nodiscard]] std::optional<std::size_t> _picked_point(const QPointF& position) const;

    // The editor's two documented fields keep their public names.
    CurvePoints points;                            // NOLINT(readability-identifier-naming)
    std::optional<std::size_t> selected_point_id;  // NOLINT(readability-identifier-naming)
    bool _enabled = true;
    // Until the first set_points the plot shows placeholders, not a curve.
    bool _characteristic_known = false;
    std::optional<CurvePoints> _held_points;
    QCPCurve* _markers = nullptr;
    QCPCurve* _line = nullptr;
    QCPCurve* _keyboard_mark = nullptr;
    std::size_t _keyboard_point = 0;
    QCPTextElement* _title = nullptr;
    std::vector<Annotation> _annotations;
};

}  // namespace halvex::app
