#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace moye {

// The regular marker grid from a start and an interval over a span: start, start +
// interval, ... while whole columns fit. nullopt for an interval of 8 or less (the
// markers are then left as they are); an empty list when no column fits.
std::optional<QList<qint32>> rebuildColumnMarkers(int start, int interval, int span);

// Ascending order of the whole list.
void sortMarkers(QList<qint32>& markers);

// At least two markers and the last equals an earlier one.
bool lastMarkerIsDuplicate(const QList<qint32>& markers);

// More markers would make columns too narrow to read: the list holds more than span / 5.
bool tooManyMarkers(const QList<qint32>& markers, int span);

// One marker more: an empty list gets start and start + interval; otherwise a new last
// marker one interval right of the last, kept inside the span (span − 1 at most) and
// moved left in steps of 2 until it is unique. The list is then sorted.
void addMarker(QList<qint32>& markers, int start, int interval, int span);

// The last marker dropped; a single column needs two, so two or fewer leave none.
void removeLastMarker(QList<qint32>& markers);

// Marker `index` dropped, the others keep their order; two or fewer leave none. An index
// outside the list changes nothing.
void deleteMarker(QList<qint32>& markers, int index);

// The caption of the delete item armed with marker `index` of `count`: markers are
// numbered from the right, the rightmost is 0.
QString deleteMarkerCaption(int count, int index);

// The columns within `span`: column k (from 1, counted from the left) lies between
// markers k − 1 and k and is within while marker k is at most `span`. Their numbers
// count from the right, so the rightmost within is 1 (a column pass labels them so).
int columnsWithin(const QList<qint32>& markers, int span);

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
// (dash-dot unless solid) with its column number, counted from the right among the
// columns within the span (markers past it, left from a grid over the whole picture,
// take no number), in fuchsia
// 4 pixels right of the column's left marker. Returns the number of columns drawn, or
// nullopt when no red line was drawn.
std::optional<int> drawColumnMarkers(QImage& view, const QList<qint32>& markers,
                                     const MarkerArea& area, bool solid);

}  // namespace moye
