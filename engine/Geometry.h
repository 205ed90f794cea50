#pragma once

#include <QPointF>
#include <opencv2/core/types.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace moye {

inline double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The four corners of a rectangle clockwise from the top left (PaddleOCR's order).
inline std::array<cv::Point2f, 4> orderedCorners(const cv::RotatedRect& rect) {
    cv::Point2f p[4];
    rect.points(p);
    std::sort(p, p + 4, [](auto a, auto b) { return a.x < b.x; });
    const auto [tl, bl] = p[0].y <= p[1].y ? std::pair{p[0], p[1]} : std::pair{p[1], p[0]};
    const auto [tr, br] = p[2].y <= p[3].y ? std::pair{p[2], p[3]} : std::pair{p[3], p[2]};
    return {tl, tr, br, bl};
}

}  // namespace moye
