#pragma once

#include <QPolygonF>
#include <QRect>
#include <vector>

namespace moye {

// A detected text region: four corners clockwise from the top left, in pixels of the
// picture it was found in.
struct TextBox {
    QPolygonF corners;
    float score = 0;
    QRect bounds() const { return corners.boundingRect().toAlignedRect(); }
};

// One line or column of text to read, in reading order.
struct TextItem {
    // The region to cut out (several merged boxes for a column, with room below it for
    // a final mark the detector left out).
    QPolygonF corners;
    QRect bounds;  // the text's upright bounding box in picture coordinates
    bool column = false;
};

// The reading direction and order from the detected boxes alone. Boxes wider than tall
// are rows, read top to bottom (left to right within one line); boxes taller than wide
// are columns, read right to left (or left to right). The detector splits widely
// spaced columns into single characters: square boxes stacked one under the other are
// merged into their column first. A square box that stays alone follows the page's
// majority. Rows above a block of columns (a title) come before it, rows below it after.
std::vector<TextItem> arrangeText(const std::vector<TextBox>& boxes, bool rightToLeft = true);

}  // namespace moye
