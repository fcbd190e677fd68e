/*
 * Chooses a rectangle for each point's text in two stages. label_candidates lists the places
 * around one point, and place_labels picks one from each list. It first drops the candidates that
 * clear_of_curve rejects and searches the rest with backtracking for a choice without overlaps. If
 * that search fails or runs out of tries, it goes through the unfiltered lists once and takes the
 * cheapest candidate for each label. Everything is in pixels with y growing downwards, and results
 * keep the order of the labels.
 */
#include "app/curve/label_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLineF>

namespace halvex::app {

namespace {

// Whether the segment from a to b passes through rect (Liang-Barsky clipping).
bool segment_meets(const QRectF& rect, QPointF a, QPointF b) {
    // enter and leave bound the part of the segment, as fractions from a to b, that lies inside
    // the edges tested so far. For x from 10 to 20 and a level segment from x = 0 to 40, enter
    // becomes 0.25 and leave 0.5, so they meet.
    double enter = 0.0;
    double leave = 1.0;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is either wholly outside it or not limited by
        // it, and dividing by zero is avoided. When a equals b, all four edges come here and the
        // test becomes point in rectangle.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
    }
    // Equality counts, so a segment that only touches the rectangle meets it.
    return enter <= leave;
}

double overlap_area(const QRectF& a, const QRectF& b) {
    const QRectF common = a.intersected(b);
    return common.isValid() ? common.width() * common.height() : 0.0;
}

// How much of the curve and of the placed texts rect covers, and how far it
// leaves the bounds; zero when it is free.
double cost(const QRectF& rect, const CurveGeometry& curve, const std::vector<QRectF>& placed) {
    double total = rect.width() * rect.height() - overlap_area(rect, curve.bounds);
    // A flat half of the text's area, however much of the curve is covered. Leaving the bounds
    // fails this test too: a 40 x 10 text with 10 px of its width outside costs 100 + 200 = 300.
    if (!clear_of_curve(rect, curve)) {
        total += rect.width() * rect.height() / 2;
    }
    for (const QRectF& other : placed) {
        total += overlap_area(rect, other);
    }
    return total;
}

bool overlaps_any(const QRectF& rect, const std::vector<QRectF>& placed) {
    // Rectangles that merely share an edge do not intersect, so texts may touch.
    return std::any_of(placed.begin(), placed.end(), [&](const QRectF& other) { return rect.intersects(other); });
}

// Tries enough placements for any curve that has one, and bounds the time a
// crowded curve that has none takes at each drag step.
constexpr int PLACEMENT_TRIES = 20000;

// Depth first, each label's candidates in order: the first full placement.
bool place_from(std::size_t label, const std::vector<std::vector<QRectF>>& free, std::vector<QRectF>& placed,
                int& tries_left) {
    if (label == free.size()) {
        return true;
    }
    for (const QRectF& rect : free[label]) {
        // The count is shared by all levels of the recursion. Once it is used up, each level gives
        // up at its next candidate and the whole search unwinds.
        if (--tries_left < 0) {
            return false;
        }
        if (overlaps_any(rect, placed)) {
            continue;
        }
        placed.push_back(rect);
        if (place_from(label + 1, free, placed, tries_left)) {
            return true;
        }
        // No placement of the later labels fits with this rect, so it is taken back before the
        // next one is tried. After a failed search placed is as it was on entry.
        placed.pop_back();
    }
    return false;
}

}  // namespace

std::vector<QRectF> label_candidates(QPointF point, QSizeF size, const QRectF& preferred, double gap_px) {
    const double w = size.width();
    const double h = size.height();
    const double x = point.x();
    const double y = point.y();
    std::vector<QRectF> candidates{preferred};
    // With a gap of 6 and a height of 12 the rings lie 6, 18 and 30 px out. The order matters, as
    // place_labels prefers earlier candidates.
    for (const double gap : {gap_px, gap_px + h, gap_px + 2 * h}) {
        candidates.insert(candidates.end(), {{x - w / 2, y - gap - h, w, h},
                                             {x - w / 2, y + gap, w, h},
                                             {x + gap, y - h / 2, w, h},
                                             {x - gap - w, y - h / 2, w, h},
                                             {x + gap, y - h - 1, w, h},
                                             {x - gap - w, y - h - 1, w, h},
                                             {x + gap, y + 1, w, h},
                                             {x - gap - w, y + 1, w, h},
                                             {x + gap, y - gap - h, w, h},
                                             {x - gap - w, y - gap - h, w, h},
                                             {x + gap, y + gap, w, h},
                                             {x - gap - w, y + gap, w, h}});
    }
    return candidates;
}

// The line and the circles are widened into the text's rectangle rather
// than measured exactly: a little more room than needed, never less.
bool clear_of_curve(const QRectF& rect, const CurveGeometry& curve) {
    if (!curve.bounds.contains(rect)) {
        return false;
    }
    const double line = curve.line_half_width_px;
    const QRectF near_line = rect.adjusted(-line, -line, line, line);
    // Written as i + 1 < size because size() - 1 would wrap around for an empty curve.
    for (std::size_t i = 0; i + 1 < curve.points_px.size(); ++i) {
        if (segment_meets(near_line, curve.points_px[i], curve.points_px[i + 1])) {
            return false;
        }
    }
    const double radius = curve.marker_radius_px;
    // A circle reaches the text only if its centre lies within radius of it, so testing the centre
    // against the widened rectangle is enough.
    const QRectF near_circle = rect.adjusted(-radius, -radius, radius, radius);
    return std::none_of(curve.points_px.begin(), curve.points_px.end(),
                        [&](QPointF centre) { return near_circle.contains(centre); });
}

std::vector<QRectF> place_labels(const std::vector<std::vector<QRectF>>& candidates, const CurveGeometry& curve) {
    std::vector<std::vector<QRectF>> free(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::copy_if(candidates[i].begin(), candidates[i].end(), std::back_inserter(free[i]),
                     [&](const QRectF& rect) { return clear_of_curve(rect, curve); });
        // Two stable partitions give three groups, each still best first: inside the axes, then
        // clear of the tick labels, then the rest. The second one works only on the part before
        // fair_end, so it cannot disturb the last group.
        const auto fair_end = std::stable_partition(
            free[i].begin(), free[i].end(), [&](const QRectF& rect) { return curve.fair_bounds.contains(rect); });
        std::stable_partition(free[i].begin(), fair_end,
                              [&](const QRectF& rect) { return curve.inner_bounds.contains(rect); });
    }
    std::vector<QRectF> placed;
    int tries_left = PLACEMENT_TRIES;
    if (place_from(0, free, placed, tries_left)) {
        return placed;
    }
    placed.clear();
    for (const std::vector<QRectF>& options : candidates) {
        // Of equally cheap candidates min_element returns the first, so the list's order breaks
        // ties. The cost depends on the texts placed so far, hence label by label.
        const auto least = std::min_element(options.begin(), options.end(), [&](const QRectF& a, const QRectF& b) {
            return cost(a, curve, placed) < cost(b, curve, placed);
        });
        // A label without candidates gets an empty rectangle, so that placed[i] still belongs to
        // label i.
        placed.push_back(least != options.end() ? *least : QRectF());
    }
    return placed;
}

}  // namespace halvex::app
