#pragma once

#include "ocr/Recognition.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace moye {

// The markers of the column finder that works from recognised columns: the picture (or
// the selection) is read once with word positions, as the whole-page vertical mode reads
// it, and a marker goes into every gap between the columns the reply shows.

// The request's modes: the operation that returns word positions.
ModeBoxes columnFinderModes();

// The boxes of the reply's "words_result" entries (left, top, width, height of their
// "location"); nullopt when the reply holds no words_result (a refusal, an error).
std::optional<QList<QRect>> wordBoxes(const QString& reply);

// The markers over the picture from the reply to its request (the picture's ink shows
// the columns the reading missed); nullopt when the reply holds no words, an empty list
// when no vertical column was found.
std::optional<QList<qint32>> markersFromReply(const QString& reply, const QImage& picture);

// What the user is told when the picture shows no vertical column.
QString noColumnsFound();

// A marker interval to show for irregular markers: the median width of their columns
// (so the column pass's interval check sees the columns' real size); 0 for fewer than
// two markers.
int typicalInterval(const QList<qint32>& markers);

}  // namespace moye
