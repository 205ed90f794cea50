#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

namespace moye {

// The bounding rectangle (left, top, width, height) of the rectangle (0, 0, width,
// height) turned about its top-left corner: each corner goes to x·c − y·s, x·s + y·c.
QRectF rotatedBounds(double width, double height, float cosine, float sine);

// The picture turned by an angle in degrees (positive turns clockwise on screen), drawn
// whole with bilinear smoothing onto a black 24-bit canvas of the rounded bounding size.
// A picture with transparency is laid over the black.
QImage rotateBitmap(const QImage& source, float angle);

// The angle field's text for a value: the shortest general number form (3, 2.5, -1).
QString angleText(double degrees);

}  // namespace moye
