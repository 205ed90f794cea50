#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace moye {

// The grey threshold the detection field starts with.
constexpr int DefaultColumnThreshold = 170;

// What the user is told when no usable interval is found.
QString columnDetectionFailed();

// A picture whose pixels hold blue, green and red in their first three bytes (32 bits a
// pixel); pictures of fewer bits per pixel (8-bit GIF pages, 16-bit pictures) are
// converted, others are shared as they are.
QImage withColourBytes(const QImage& picture);

// For each pixel column, how many of its pixels are dark: grey = 0.3 R + 0.59 G + 0.11 B
// rounded to the nearest whole number (halves to even) is below `threshold`.
QList<int> darkPixelCounts(const QImage& picture, int threshold);

// The grid the automatic detection estimates from the columns' dark counts.
struct ColumnDetection {
    std::optional<int> start;     // the last start written, if any
    std::optional<int> interval;  // the last interval written, if any
    int passes = 0;               // 1 to 6
    bool found = false;           // the interval left in the field is 9 or more
    bool positive = false;        // after some pass the field held an interval above 0
};

// The counter machine over the pixel columns, left to right: a column is dark when it
// holds more than `off` dark pixels, with `off` = 60, 50, ... 10 in up to six passes.
// The counters carry over from pass to pass. After each pass the interval the field
// holds (the last written, else `intervalBefore`) decides: 9 or more ends the search.
ColumnDetection detectColumns(const QList<int>& darkCounts, int intervalBefore);

// The grid automatic detection lays on a picture whose interval field is empty of a
// value (0): its start (0 at least), interval and markers; nullopt when nothing usable
// is found.
struct ColumnGrid {
    int start = 0;
    int interval = 0;
    QList<qint32> markers;
};
std::optional<ColumnGrid> detectColumnGrid(const QImage& picture, int threshold);

}  // namespace moye
