#pragma once

#include <QImage>
#include <QPolygonF>
#include <opencv2/core/mat.hpp>

namespace moye {

// A detected line (four corners clockwise from the top left) cut out of the picture and
// straightened, its top and bottom moved out over strokes the region cuts off. The
// detector, run on a smaller copy of the page, often sets a line's edge a few pixels
// inside its characters; the recognizer then reads 着 as 看 and 自 as 目 (their top
// strokes gone). An edge moves out only while the rows beyond it hold ink and a blank row
// follows within reach, so a neighbouring line that touches is never taken in.
QImage cropLine(const QImage& picture, const QPolygonF& corners);

// The ink of a line's picture (255) against its paper (0), by Otsu's threshold.
cv::Mat inkOfLine(const QImage& line);
// The same without the strokes along the line `longest` times as long as the line's
// picture is high or longer: a rule or a border, no character's.
cv::Mat inkWithoutRules(const QImage& line, double longest);

}  // namespace moye
