/*
 * Maps each screen's rectangle from the united desktop to picture pixels, giving up when the two
 * differ in shape.
 */
#include "platform/CaptureLayout.h"

#include <cmath>

namespace moye {

std::optional<QList<QRect>> screenPartsOf(QSize picture, const QList<QRect>& screens) {
    QRect desktop;
    for (const QRect& screen : screens)
        desktop |= screen;
    if (desktop.isEmpty() || picture.isEmpty())
        return std::nullopt;
    const double scale = double(picture.width()) / desktop.width();
    // One scale for both directions, give or take the rounding of one pixel.
    if (std::abs(desktop.height() * scale - picture.height()) > 1.0)
        return std::nullopt;
    const auto at = [scale](int logical) { return int(std::lround(logical * scale)); };
    QList<QRect> parts;
    for (const QRect& screen : screens) {
        const QPoint from = screen.topLeft() - desktop.topLeft();
        // QRect's bottomRight lies inside the rectangle, hence the 1 added here and taken off
        // after scaling. Edges are rounded, not widths, so neighbours meet without a gap: at scale
        // 1.5 a screen spanning 1920 to 3840 covers pixels 2880 to 5759.
        const QPoint to = screen.bottomRight() + QPoint(1, 1) - desktop.topLeft();
        parts << QRect(QPoint(at(from.x()), at(from.y())),
                       QPoint(at(to.x()), at(to.y())) - QPoint(1, 1))
                     .intersected(QRect(QPoint(0, 0), picture));
    }
    return parts;
}

}  // namespace moye
