#pragma once

#include <QImage>
#include <QList>
#include <optional>

namespace moye {

// The regular marker grid from a start and an interval over a span: start, start +
// interval, ... while whole columns fit. nullopt for an interval of 8 or less (the
// markers are then left as they are); an empty list when no column fits.
std::optional<QList<qint32>> rebuildColumnMarkers(int start, int interval, int span);

// Where the markers are drawn: the picture, or the selection rectangle in partial mode
// (markers are then offsets from its left edge).
struct MarkerArea {
    int originX = 0;
    int top = 0;
    int bottom = 0;
    int span = 0;
};

// Draws the markers onto the view's picture: marker 0 as a blue 2-pixel line when it
// is right of the edge, each further marker inside the span as a red 1-pixel line
// (dash-dot unless solid) with its column number, counted from the right, in fuchsia
// 4 pixels right of the column's left marker. Returns the number of columns drawn, or
// nullopt when no red line was drawn.
std::optional<int> drawColumnMarkers(QImage& view, const QList<qint32>& markers,
                                     const MarkerArea& area, bool solid);

}  // namespace moye
