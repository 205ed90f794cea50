#include "vertical/ColumnMarkers.h"

#include <QPainter>

namespace moye {

std::optional<QList<qint32>> rebuildColumnMarkers(int start, int interval, int span) {
    if (interval <= 8)
        return std::nullopt;
    const int count = (span - start) / interval;
    QList<qint32> markers;
    if (count > 0)
        for (int i = 0; i <= count; ++i)
            markers << start + i * interval;
    return markers;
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
    std::optional<int> drawn;
    for (qsizetype i = 1; i < n && markers[i] < area.span; ++i) {
        const int x = area.originX + markers[i];
        painter.setPen(pen);
        painter.drawLine(x, area.top, x, area.bottom - 1);
        painter.setPen(QColor(255, 0, 255));
        painter.drawText(QRect(area.originX + markers[i - 1] + 4, area.top + 4, 200, 100),
                         Qt::AlignLeft | Qt::AlignTop, QString::number(n - i));
        drawn = int(i);
    }
    return drawn;
}

}  // namespace moye
