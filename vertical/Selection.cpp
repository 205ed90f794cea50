/*
 * Pixel and geometry helpers for the selection rectangle, the column markers and panning. They
 * keep no state: each result depends only on the arguments, so they can be called in any order.
 * The darkened picture is built once as a whole image, while the hit tests turn a pointer position
 * into a zone or a marker index, and a zone then into a cursor shape.
 */
#include "vertical/Selection.h"

#include "vertical/ColumnDetection.h"

#include <cstdint>

namespace moye {

QImage buildDimmedImage(const QImage& picture) {
    const QImage source = withColourBytes(picture);
    QImage dimmed(source.size(), source.format());
    // Little-endian 32-bit pixels: blue, green, red, then the byte kept as it is.
    constexpr std::uint32_t colour = 0x003F3F3F;
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
        auto* to = reinterpret_cast<std::uint32_t*>(dimmed.scanLine(y));
        // Shifting the whole word pushes the low two bits of each byte into the top of the byte
        // below. The mask clears them, so a channel of 200 becomes 50 whatever its neighbour
        // holds.
        for (int x = 0; x < width; ++x)
            to[x] = ((from[x] >> 2) & colour) | (from[x] & 0xFF000000u);
    }
    return dimmed;
}

DragZone hitTestSelection(const EdgeRect& r, QPoint at) {
    const int x = at.x(), y = at.y();
    const auto near = [](int v, int edge) { return edge - 2 <= v && v <= edge + 2; };
    const bool alongY = r.top + 3 < y && y < r.bottom - 3;
    const bool alongX = r.left + 3 < x && x < r.right - 3;
    if (near(x, r.left) && alongY)
        return DragZone::LeftEdge;
    if (near(x, r.right) && alongY)
        return DragZone::RightEdge;
    if (near(y, r.top) && alongX)
        return DragZone::TopEdge;
    if (near(y, r.bottom) && alongX)
        return DragZone::BottomEdge;
    // The edge strips stop short of the corners, so the two never compete. When the rectangle is
    // so small that corner squares overlap, the first test wins and the pointer gets BottomRight.
    if (near(y, r.bottom) && near(x, r.right))
        return DragZone::BottomRight;
    if (near(y, r.top) && near(x, r.left))
        return DragZone::TopLeft;
    if (near(y, r.top) && near(x, r.right))
        return DragZone::TopRight;
    if (near(y, r.bottom) && near(x, r.left))
        return DragZone::BottomLeft;
    if (r.left <= x && x <= r.right && r.top <= y && y <= r.bottom)
        return DragZone::Inside;
    return DragZone::Outside;
}

Qt::CursorShape zoneCursor(DragZone zone) {
    switch (zone) {
        case DragZone::LeftEdge:
        case DragZone::RightEdge:
        case DragZone::Marker:
            return Qt::SizeHorCursor;
        case DragZone::TopEdge:
        case DragZone::BottomEdge:
            return Qt::SizeVerCursor;
        case DragZone::BottomRight:
        case DragZone::TopLeft:
            return Qt::SizeFDiagCursor;
        case DragZone::TopRight:
        case DragZone::BottomLeft:
            return Qt::SizeBDiagCursor;
        case DragZone::Inside:
            return Qt::SizeAllCursor;
        case DragZone::Outside:
            break;
    }
    return Qt::ArrowCursor;
}

int hitTestMarker(const QList<qint32>& markers, int x) {
    for (int i = 0; i < markers.size(); ++i)
        if (markers[i] - 3 < x && x < markers[i] + 3)
            return i;
    return -1;
}

// With a box of 500 and a view of 800, positions -319 to 19 are accepted. A view 39 or more pixels
// smaller than the box leaves no accepted position, so it does not pan.
std::optional<int> panPosition(int position, int moved, int boxSize, int viewSize) {
    const int next = position + moved;
    if (boxSize - viewSize - 20 < next && next < 20)
        return next;
    return std::nullopt;
}

}  // namespace moye
