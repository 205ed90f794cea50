#pragma once

#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRect>

namespace moye {

// The layout facts the local recognition service needs before it asks the engine:
// which way the text runs and, for vertical text, where the columns are. Reading a
// vertical page column by column is far more reliable than the engine's own page
// layout analysis, which drops and misorders whole columns.

// An 8-bit grey copy of a picture (any format).
QImage toGrey(const QImage& picture);

// The grey picture with its paper made evenly white where the light falls unevenly on it (a
// page photographed under a lamp, darker towards the spine): each pixel divided by the
// brightness of the paper around it. A page lit evenly comes back as it is, and so does one
// whose paper changes as no light falls (a slide's clouds, a border band).
QImage evenlyLit(const QImage& grey);
struct LitPage {
    QImage picture, grey;
};
// Light print on a dark ground (a terminal's window, a screenshot in a dark theme, a
// table's header row in white on black) turned dark on white, ground and print, in the
// picture and its grey copy: what follows measures ink as dark on light paper and would
// take such a ground for one great stroke. Dark print on light paper, and a light stretch
// of its own inside a dark ground (a dialog on a dark installer screen), stay as they are.
LitPage darkGroundsTurned(const QImage& picture, const QImage& grey);
// A picture in colour made evenly lit, with its grey copy (the paper's brightness from the
// grey), then its dark grounds turned: RGB888 when lit unevenly or turned, else the
// picture as it is.
LitPage evenlyLitPage(const QImage& picture);

// Ink: a pixel darker than the threshold that Otsu's method finds for the picture.
int inkThreshold(const QImage& grey);

// True when the text is set in columns (blank gaps between columns are the dominant
// structure) rather than in rows.
bool textRunsVertically(const QImage& grey, int threshold);

// The text columns of a vertical page, right to left (reading order): each rectangle
// spans one dark run of pixel columns and the rows that hold its ink. Gaps narrower
// than a fifth of the typical column are taken as gaps inside a character.
QList<QRect> findTextColumns(const QImage& grey, int threshold);

// The share of the ink (0..1) that lies near one of the regions: inside its bounding box
// grown by a quarter of its shorter side on every side, so strokes a tight region cuts
// off still count. A page without ink counts as covered.
double inkCoverage(const QImage& grey, int threshold, const QList<QPolygonF>& regions);

}  // namespace moye
