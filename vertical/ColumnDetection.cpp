/*
 * Estimates a grid of text columns from how dark each pixel column of a picture is.
 * detectColumnGrid runs the chain: darkPixelCounts reduces the picture to one count per x,
 * detectColumns turns the counts into a start and an interval, and rebuildColumnMarkers lays the
 * markers. Nothing is kept between calls.
 */
#include "vertical/ColumnDetection.h"

#include "vertical/ColumnMarkers.h"

#include <algorithm>
#include <cstdint>

namespace moye {

QString columnDetectionFailed() {
    return QStringLiteral(
        "自动标线识别不成功，请手工设置水平间隔或者修改打标阈值或者放大缩小图片或者对图片二值化后在"
        "试试。");
}

QImage withColourBytes(const QImage& picture) {
    switch (picture.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return picture;
        default:
            return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                     : QImage::Format_RGB32);
    }
}

QList<int> darkPixelCounts(const QImage& source, int threshold) {
    const QImage picture = withColourBytes(source);
    const int width = picture.width();
    QList<int> counts(width, 0);
    // round(v / 100) < t with v = 30 R + 59 G + 11 B, in whole numbers: v below
    // 100 (t − 1) + 50, or equal to it when t − 1 is even (the half rounds down to it).
    const std::int64_t t = std::clamp(threshold, -1, 257);
    // For t = 170 the limit is 16950, so a grey of 169.5, which rounds to 170, is not dark. For t
    // = 171 it is 17051, so 170.5, which also rounds to 170, is dark.
    const std::int64_t half = 100 * (t - 1) + 50;
    const std::int64_t limit = half + ((t - 1) % 2 == 0 ? 1 : 0);
    if (limit <= 0)
        return counts;  // no grey value is below the threshold
    const auto below = static_cast<std::int32_t>(std::min<std::int64_t>(limit, 1 << 20));
    int* count = counts.data();
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar* p = row + 4 * x;
            const std::int32_t v = 11 * p[0] + 59 * p[1] + 30 * p[2];
            count[x] += v < below;
        }
    }
    return counts;
}

ColumnDetection detectColumns(const QList<int>& darkCounts, int intervalBefore) {
    ColumnDetection result;
    int darkRun = 0;
    int blankCount = 0;
    bool anchorFound = false;
    int anchor = 0;
    for (int off = 60;; off -= 10) {
        ++result.passes;
        for (int x = 0; x < darkCounts.size(); ++x) {
            const int k = x + 1;
            if (darkCounts[x] > off) {
                ++darkRun;
                if (darkRun == 20 && !anchorFound) {
                    anchorFound = true;
                    blankCount = 0;
                    anchor = k - 7;
                }
                // With columns 1 to 30 and 41 to 70 dark, the anchor is 13. Column 22 first writes
                // the interval 22 − 10 − 13 = −1; after the gap column 62 overwrites it with 39,
                // and the start with 13 − 10 = 3.
                if (darkRun == 22 && anchorFound) {
                    result.start = anchor - blankCount;
                    result.interval = k - 10 - anchor;
                }
            } else if (++blankCount == 5) {
                // Dark columns do not reset blankCount, only finding the anchor does. Scattered
                // blanks therefore add up, and darkRun restarts at the fifth one rather than at
                // every gap.
                darkRun = 0;
            }
        }
        const int interval = result.interval.value_or(intervalBefore);
        result.positive = result.positive || interval > 0;
        if (interval >= 9) {
            result.found = true;
            return result;
        }
        if (off < 20)
            return result;
    }
}

std::optional<ColumnGrid> detectColumnGrid(const QImage& picture, int threshold) {
    const ColumnDetection found = detectColumns(darkPixelCounts(picture, threshold), 0);
    if (!found.found)
        return std::nullopt;
    ColumnGrid grid;
    grid.start = std::max(0, found.start.value_or(0));
    // With 0 passed as the earlier interval, a found grid has a written interval of at least 9, so
    // the rebuild below cannot refuse it.
    grid.interval = found.interval.value_or(0);
    grid.markers =
        rebuildColumnMarkers(grid.start, grid.interval, picture.width()).value_or(QList<qint32>{});
    return grid;
}

}  // namespace moye
