// How far a point text keeps from the curve as drawn: the line 2.5 points
// wide through circles of 10 points, at 100 dots per inch.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLineF>
#include <QPointF>
#include <QRectF>

namespace halvex::app::test {

inline constexpr double LINE_HALF_WIDTH_PX = 2.5 * 100.0 / 72.0 / 2;
inline constexpr double CIRCLE_RADIUS_PX = 10.0 * 100.0 / 72.0 / 2;

inline double distance_to_segment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 == 0.0 ? 0.0 : std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0);
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The least distance between a box and a segment: none when the segment
// crosses the box, else at a corner of the box or at an end of the segment.
inline double box_to_segment(const QRectF& box, QPointF a, QPointF b) {
    if (box.contains(a) || box.contains(b)) {
        return 0.0;
    }
    const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    for (int i = 0; i < 4; ++i) {
        if (QLineF(a, b).intersects(QLineF(corners[i], corners[(i + 1) % 4])) == QLineF::BoundedIntersection) {
            return 0.0;
        }
    }
    double least = std::numeric_limits<double>::infinity();
    for (const QPointF corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        least = std::min(least, distance_to_segment(corner, a, b));
    }
    const QPointF edges[][2] = {{box.topLeft(), box.topRight()},
                                {box.topRight(), box.bottomRight()},
                                {box.bottomRight(), box.bottomLeft()},
                                {box.bottomLeft(), box.topLeft()}};
    for (const auto& edge : edges) {
        least = std::min({least, distance_to_segment(a, edge[0], edge[1]), distance_to_segment(b, edge[0], edge[1])});
    }
    return least;
}

}  // namespace halvex::app::test
