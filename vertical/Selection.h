#pragma once

#include "view/EdgeRect.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <optional>

namespace moye {

// The picture with every colour channel at a quarter (v div 4, two halvings), the
// fourth byte kept; always 32 bits a pixel.
QImage buildDimmedImage(const QImage& picture);

// What part of the selection rectangle the pointer is over.
enum class DragZone {
    Outside = -1,
    Inside = 0,
    LeftEdge = 1,
    RightEdge = 2,
    TopEdge = 3,
    BottomEdge = 4,
    Marker = 5,
    BottomRight = 6,
    TopLeft = 7,
    TopRight = 8,
    BottomLeft = 9,
};

// The rectangle hover test: edges 5 pixels thick along the rectangle less 3 pixels at
// each end, corners 5 x 5 around the corner points, then the inside.
DragZone hitTestSelection(const EdgeRect& rect, QPoint at);

// The pointer shape over a zone.
Qt::CursorShape zoneCursor(DragZone zone);

// The first marker within 2 pixels of x (m − 3 < x < m + 3), or −1.
int hitTestMarker(const QList<qint32>& markers, int x);

// Where a dragged picture goes: its new position along one axis, when a margin of less
// than 20 pixels shows on either side of it inside the box; nullopt otherwise.
std::optional<int> panPosition(int position, int moved, int boxSize, int viewSize);

}  // namespace moye
