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

// Parts of a line closer than this many line heights are cut out together: the detector
// splits a line at a wide gap or beside a flat character (一). Parts further apart are
// set apart (labels, tabs, a cell's text and a note beside it).
constexpr double kJoinedParts = 1.2;

// One line or column of text to read, in reading order.
struct TextItem {
    // The region to cut out (several merged boxes for a column, with room below it for
    // a final mark the detector left out).
    QPolygonF corners;
    QRect bounds;  // the text's upright bounding box in picture coordinates
    bool column = false;
    // 0 when the item begins a line of the text; otherwise it goes on the line of the item
    // before it, after this separator: a tab between the cells of a table row, a space
    // between parts of a line far apart.
    char16_t joinsPrevious = 0;
    std::vector<int> regions;  // the detected regions it holds (indexes)
};

// What the layout made of the detected regions.
struct ReadingPlan {
    std::vector<TextItem> items;  // in reading order
    double skew = 0;              // the page's turn in degrees (see pageSkew)
    // Regions left out, each with the reason: none is lost silently.
    struct Dropped {
        int region;
        const char* reason;
    };
    std::vector<Dropped> dropped;
};

// The reading direction and order from the detected boxes alone, in the frame of the
// page set straight (a scan turned by a few degrees reads as if it were not). Boxes wider
// than tall are rows, read top to bottom (left to right within one line); boxes taller
// than wide are columns, read right to left (or left to right). The detector splits
// widely spaced columns into single characters: square boxes stacked one under the other
// are merged into their column first. A square box that stays alone follows the page's
// majority. Rows above a block of columns (a title) come before it, rows below it after.
// Rows are read block by block: side-by-side columns of text (an article in two columns,
// the two pages of an open book) one after the other, left to right; a table row by row,
// its cells on one line.
ReadingPlan layOutPage(const std::vector<TextBox>& boxes, bool rightToLeft = true);
// The items alone.
std::vector<TextItem> arrangeText(const std::vector<TextBox>& boxes, bool rightToLeft = true);

}  // namespace moye
