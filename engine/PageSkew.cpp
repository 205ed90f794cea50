#include "engine/PageSkew.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include "engine/Geometry.h"

namespace moye {
namespace {

// A region this many times as long as it is wide runs in a clear direction; squarer
// ones (a character alone) say nothing of the page's turn.
constexpr double kDirected = 3.0;
// Scans and photographs are turned by a few degrees; a region turned further is set so
// on purpose (a stamp, a rotated caption) and does not vote.
constexpr double kMaxSkew = 10.0;

double degreesOf(QPointF from, QPointF to) {
    return std::atan2(to.y() - from.y(), to.x() - from.x()) * 180.0 / std::numbers::pi;
}

}  // namespace

double pageSkew(const std::vector<TextBox>& boxes) {
    // Each directed region votes with its angle, weighted by its length: long lines say
    // most about the page; the weighted median stands against a few odd regions.
    std::vector<std::pair<double, double>> votes;  // angle, weight
    for (const TextBox& b : boxes) {
        if (b.corners.size() != 4)
            continue;
        const QPolygonF& q = b.corners;
        const double along = (distance(q[0], q[1]) + distance(q[3], q[2])) / 2;
        const double across = (distance(q[0], q[3]) + distance(q[1], q[2])) / 2;
        double angle = 0, weight = 0;
        if (along >= kDirected * across) {
            angle = (degreesOf(q[0], q[1]) + degreesOf(q[3], q[2])) / 2;
            weight = along;
        } else if (across >= kDirected * along) {
            // A column: its long side runs down the page, 90° from a line.
            angle = (degreesOf(q[0], q[3]) + degreesOf(q[1], q[2])) / 2 - 90.0;
            weight = across;
        } else {
            continue;
        }
        if (std::abs(angle) <= kMaxSkew)
            votes.emplace_back(angle, weight);
    }
    if (votes.empty())
        return 0;
    std::sort(votes.begin(), votes.end());
    double total = 0;
    for (const auto& v : votes)
        total += v.second;
    double sum = 0;
    for (const auto& [angle, weight] : votes) {
        sum += weight;
        if (sum >= total / 2)
            return angle;
    }
    return votes.back().first;
}

QTransform deskewing(double degrees, QPointF centre) {
    return QTransform()
        .translate(centre.x(), centre.y())
        .rotate(-degrees)
        .translate(-centre.x(), -centre.y());
}

}  // namespace moye
