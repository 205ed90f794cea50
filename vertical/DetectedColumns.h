#pragma once

#include <QList>
#include <QRect>

namespace moye {

// Markers for the column pass from the boxes a recognition with word positions returned
// for a vertical page (one box per column, or a column in several boxes one above the
// other). Boxes clearly wider than tall (a horizontal title or caption over the columns)
// are left out. Boxes that share most of their x-range form one column. Each gap between
// neighbouring columns gets one marker at its middle, however uneven the pitch; the first
// and last markers lie just outside the outermost columns (half a typical gap, or a
// quarter of the column's width for a single column), not at the picture's edges, and
// within 0 … `span`. An empty list when no column is found.
// `ink`, when given, holds for each x of the span the dark pixels in the rows the columns
// cover: a run of ink inside a gap, clear of the columns on both sides and at least a
// third of a column wide, is a column the reading missed and gets markers of its own, so
// that no marker cuts through it.
QList<qint32> markersBetweenColumns(const QList<QRect>& boxes, int span,
                                    const QList<int>& ink = {});

// The rows the vertical boxes cover (top to bottom, exclusive), where `ink` is counted;
// an empty range without vertical boxes.
std::pair<int, int> columnRows(const QList<QRect>& boxes);

}  // namespace moye
