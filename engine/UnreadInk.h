#pragma once

#include "engine/TextLayout.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <vector>

namespace moye {

// Stretches of a page's ink that no detected region takes in and that are shaped like a
// line of print: a row of marks at least two lines' heights long, no higher than a line,
// made of several separate marks (not one ruling line). The detector passes over runs
// of one repeated mark (========, ***, ------) at every scale; Tesseract reads them.
// printHeight: the height of the page's lines.
QList<QRect> inkOutsideRegions(const QImage& grey, int threshold,
                               const std::vector<TextBox>& regions, double printHeight);

// How many dots stand in a row, alike and evenly spaced, in `area` of the page (grey, ink
// darker than `threshold`): 0 when its ink is anything else.
int dotsInARow(const QImage& grey, int threshold, const QRect& area, double printHeight);

// Rows widened over the bullet or dash the detector left beside them: one small mark
// to a line's left, at the middle of its height, a short gap before the text.
void takeInLeadingMarks(const QImage& grey, int threshold, std::vector<TextBox>& regions);
// Rows lengthened over the stroke their end cuts through: the detector's region of a line
// may end in the middle of its last mark (a hyphen breaking a word at the line's end), which
// the recognizer then leaves out.
void takeInInkCutAtTheEnd(const QImage& grey, int threshold, std::vector<TextBox>& regions);

}  // namespace moye
