/*
 * Keeps column boundaries as a plain list of x offsets in which two neighbouring entries enclose
 * one column. Some functions build, extend or shorten the list, and drawColumnMarkers paints it
 * with column numbers. Counting and drawing stop at the first marker past the span, so both rely
 * on ascending order.
 */
#include "vertical/ColumnMarkers.h"

#include <QPainter>
#include <algorithm>

namespace moye {

std::optional<QList<qint32>> rebuildColumnMarkers(int start, int interval, int span) {
    if (interval <= 8)
        return std::nullopt;
    // Start 10, interval 40 and span 100 give 90 / 40 = 2 whole columns and the three markers 10,
    // 50 and 90. The check above also keeps a zero interval out of this division.
    const int count = (span - start) / interval;
    QList<qint32> markers;
    if (count > 0)
        for (int i = 0; i <= count; ++i)
            markers << start + i * interval;
    return markers;
}

void sortMarkers(QList<qint32>& markers) {
    std::sort(markers.begin(), markers.end());
}

bool lastMarkerIsDuplicate(const QList<qint32>& markers) {
    return markers.size() >= 2 && markers.indexOf(markers.last()) < markers.size() - 1;
}

bool tooManyMarkers(const QList<qint32>& markers, int span) {
    return markers.size() > span / 5;
}

void addMarker(QList<qint32>& markers, int start, int interval, int span) {
    if (markers.isEmpty()) {
        markers << start << start + interval;
    } else {
        // With 0, 50, 99, interval 50 and span 100, the new marker is cut to 99, a duplicate, and
        // moves to 97. It now lies left of the old last marker, hence the sort at the end.
        markers << std::min(markers.last() + interval, span - 1);
        while (lastMarkerIsDuplicate(markers))
            markers.last() -= 2;
    }
    sortMarkers(markers);
}

void removeLastMarker(QList<qint32>& markers) {
    if (markers.size() > 2)
        markers.removeLast();
    else
        markers.clear();
}

void deleteMarker(QList<qint32>& markers, int index) {
    if (index < 0 || index >= markers.size())
        return;
    if (markers.size() > 2)
        markers.removeAt(index);
    else
        markers.clear();
}

QString deleteMarkerCaption(int count, int index) {
    return QStringLiteral("删除") + QString::number(count - 1 - index) + QStringLiteral("号标线");
}

int columnsWithin(const QList<qint32>& markers, int span) {
    int columns = 0;
    while (columns + 1 < markers.size() && markers[columns + 1] <= span)
        ++columns;
    return columns;
}

std::optional<int> drawColumnMarkers(QImage& view, const QList<qint32>& markers,
                                     const MarkerArea& area, bool solid) {
    if (markers.size() < 2 || view.isNull())
        return std::nullopt;
    QPainter painter(&view);
    const int height = area.bottom - area.top;
    if (markers[0] > 0)
        painter.fillRect(area.originX + markers[0] - 1, area.top, 2, height, Qt::blue);

    QPen pen(Qt::red, 1, solid ? Qt::SolidLine : Qt::DashDotLine);
    pen.setCosmetic(true);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const auto n = markers.size();
    // A marker exactly on the span counts as a column here, although the loop draws no line at it:
    // with 0, 50, 100 over a span of 100, the line at 50 comes with number 2.
    const int columns = columnsWithin(markers, area.span);
    std::optional<int> drawn;
    for (qsizetype i = 1; i < n && markers[i] < area.span; ++i) {
        const int x = area.originX + markers[i];
        painter.setPen(pen);
        // The bottom is exclusive while drawLine paints both end points, hence the − 1.
        painter.drawLine(x, area.top, x, area.bottom - 1);
        painter.setPen(QColor(255, 0, 255));
        painter.drawText(QRect(area.originX + markers[i - 1] + 4, area.top + 4, 200, 100),
                         Qt::AlignLeft | Qt::AlignTop, QString::number(columns - i + 1));
        drawn = int(i);
    }
    return drawn;
}

}  // namespace moye
