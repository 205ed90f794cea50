#include "vertical/DetectedColumns.h"

#include <algorithm>

namespace moye {
namespace {

struct Span {
    int left = 0;
    int right = 0;  // exclusive
    int width() const { return right - left; }
};

int median(QList<int> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A box is a line of horizontal text when it is clearly wider than tall; a single
// character is about square and still counts as a (short) column.
bool horizontal(const QRect& box) {
    return box.width() * 4 > box.height() * 5;
}

// Columns the reading missed: runs of ink in the gap between `from` and `to`, kept clear
// of both sides, merged over holes of a few pixels, at least `minWidth` wide.
QList<Span> missedColumns(const QList<int>& ink, int from, int to, int minWidth) {
    constexpr int Clear = 3;  // ink this close to a box belongs to its column
    constexpr int Hole = 3;
    QList<Span> runs;
    for (int x = from + Clear; x < to - Clear && x < ink.size(); ++x) {
        if (ink[x] < 2)  // a speck of noise is no text
            continue;
        if (!runs.isEmpty() && x - runs.last().right <= Hole)
            runs.last().right = x + 1;
        else
            runs << Span{x, x + 1};
    }
    runs.removeIf([&](const Span& r) { return r.width() < minWidth; });
    return runs;
}

}  // namespace

std::pair<int, int> columnRows(const QList<QRect>& boxes) {
    int top = 0, bottom = 0;
    bool any = false;
    for (const QRect& box : boxes) {
        if (box.width() <= 0 || box.height() <= 0 || horizontal(box))
            continue;
        top = any ? std::min(top, box.top()) : box.top();
        bottom = any ? std::max(bottom, box.top() + box.height()) : box.top() + box.height();
        any = true;
    }
    return {top, bottom};
}

namespace {

// The x-ranges of the vertical boxes within the span, left to right.
QList<Span> verticalSpans(const QList<QRect>& boxes, int span) {
    QList<Span> spans;
    for (const QRect& box : boxes) {
        if (box.width() <= 0 || box.height() <= 0 || horizontal(box))
            continue;
        const Span s{std::max(0, box.left()), std::min(span, box.left() + box.width())};
        if (s.width() > 0)
            spans << s;
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.left < b.left; });
    return spans;
}

// Neighbouring columns may touch or overlap by a pixel or two on a tilted page; one
// column cut into several boxes shares most of its x-range.
QList<Span> mergedColumns(const QList<Span>& spans) {
    QList<Span> columns;
    for (const Span& s : spans) {
        if (columns.isEmpty()) {
            columns << s;
            continue;
        }
        Span& last = columns.last();
        const int overlap = std::min(last.right, s.right) - std::max(last.left, s.left);
        if (overlap * 2 < std::min(last.width(), s.width())) {
            columns << s;
            continue;
        }
        last.left = std::min(last.left, s.left);
        last.right = std::max(last.right, s.right);
    }
    return columns;
}

QList<Span> withMissedColumns(const QList<Span>& columns, const QList<int>& ink) {
    QList<int> widths;
    for (const Span& c : columns)
        widths << c.width();
    const int minWidth = std::max(4, median(widths) / 3);
    QList<Span> all;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        all << columns[i];
        if (i + 1 < columns.size())
            all << missedColumns(ink, columns[i].right, columns[i + 1].left, minWidth);
    }
    return all;
}

// How far the outer markers stay from the outermost columns: half the typical gap, or a
// quarter of a column where the columns touch or stand alone.
int marginPad(const QList<Span>& columns) {
    QList<int> gaps;
    for (qsizetype i = 1; i < columns.size(); ++i)
        gaps << std::max(0, columns[i].left - columns[i - 1].right);
    const int gap = gaps.isEmpty() ? 0 : median(gaps);
    return std::max(2, gap == 0 ? columns[0].width() / 4 : gap / 2);
}

}  // namespace

QList<qint32> markersBetweenColumns(const QList<QRect>& boxes, int span, const QList<int>& ink) {
    QList<Span> columns = mergedColumns(verticalSpans(boxes, span));
    if (columns.isEmpty())
        return {};
    if (!ink.isEmpty())
        columns = withMissedColumns(columns, ink);

    const int pad = marginPad(columns);
    QList<qint32> markers{std::max(0, columns.first().left - pad)};
    for (qsizetype i = 1; i < columns.size(); ++i) {
        const int middle = (columns[i - 1].right + columns[i].left) / 2;
        if (middle > markers.last())
            markers << middle;
    }
    const int end = std::min(span, columns.last().right + pad);
    if (end > markers.last())
        markers << end;
    if (markers.size() < 2)
        return {};
    return markers;
}

}  // namespace moye
