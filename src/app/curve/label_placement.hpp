// Where the curve editor's point texts go: each beside its point where it
// covers no other text, no part of the curve and does not cross the axes'
// edge.
#pragma once

#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace halvex::app {

struct CurveGeometry {
    std::vector<QPointF> points_px;  // the points' centres, in order along the line
    double marker_radius_px;         // of the circles drawn on the points
    double line_half_width_px;
    QRectF bounds;        // the plot's area: no text crosses its edge
    QRectF inner_bounds;  // the axes' area, where texts are best
    QRectF fair_bounds;   // where they are still clear of the tick labels
};

// The places a point's text may take, best first: `preferred` (the usual
// place), then above, below, right and left of the point, then right and
// left just above and just below its level, then the four corners, each
// `gap_px` clear of the point's circle; then the same twelve one and two
// texts' heights further out.
std::vector<QRectF> label_candidates(QPointF point, QSizeF size, const QRectF& preferred, double gap_px);

// Whether rect keeps clear of the curve (its line and circles) and inside bounds.
[[nodiscard]] bool clear_of_curve(const QRectF& rect, const CurveGeometry& curve);

// One candidate per label (candidates[i] are label i's, best first, those
// inside the axes before those clear of the tick labels before the others): the earliest choice, label by label,
// that leaves every text clear of the curve and of each other. When there is
// none, each label takes the candidate covering the least of the curve and
// the texts placed before it.
std::vector<QRectF> place_labels(const std::vector<std::vector<QRectF>>& candidates, const CurveGeometry& curve);

}  // namespace halvex::app
