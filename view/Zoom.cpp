/*
 * Turns zoom percentages into picture sizes and marker positions, and checks picture sides against
 * the recognition limit. The functions share no state, so the caller keeps the current percentage
 * and passes it in.
 */
#include "view/Zoom.h"

#include "platform/Rounding.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

QSize zoomedSize(QSize base, int percent) {
    return {roundToInt(base.width() * (percent / 100.0)),
            roundToInt(base.height() * (percent / 100.0))};
}

int nextZoom(int percent, bool in) {
    if (in)
        return percent + 10;
    // At 10 zooming out returns the value unchanged; zooming in has no upper cap.
    return percent > MinZoomPercent ? percent - 10 : percent;
}

int shrinkPercent(QSize size) {
    int p = 90;
    // The product is taken in 64 bits so a large side can't overflow int. For 6000 × 5000, 90, 80
    // and 70 give widths over 4096, and 60 gives 3600.
    while (double(qint64(p) * size.width()) / 100.0 > MaxRecognitionSide)
        p -= 10;
    // Only lowers p further, so the width still fits.
    while (double(qint64(p) * size.height()) / 100.0 > MaxRecognitionSide)
        p -= 10;
    return p;
}

OversizeSide oversizeSide(QSize size) {
    // Strictly greater: a side of exactly 4096 gets no warning.
    const bool wide = size.width() > MaxRecognitionSide;
    const bool tall = size.height() > MaxRecognitionSide;
    if (wide && tall)
        return OversizeSide::Both;
    if (wide)
        return OversizeSide::Width;
    if (tall)
        return OversizeSide::Height;
    return OversizeSide::None;
}

QString oversizeWarning(OversizeSide side) {
    switch (side) {
        case OversizeSide::Both:
            return u"图片的宽和高都大于4096像素，可能会识别失败，请滚动鼠标适当缩小。"_s;
        case OversizeSide::Width:
            return u"图片的宽大于4096像素，可能会识别失败，请滚动鼠标适当缩小。"_s;
        case OversizeSide::Height:
            return u"图片的高大于4096像素，可能会识别失败，请滚动鼠标适当缩小。"_s;
        case OversizeSide::None:
            break;
    }
    return {};
}

QList<qint32> scaleMarkers(const QList<qint32>& markers, int percent) {
    QList<qint32> out;
    out.reserve(markers.size());
    for (qint32 m : markers)
        out << roundToInt(percent / 100.0 * m);
    return out;
}

// Percent must not be zero. Rounding loses detail: 14 scaled to 10 % becomes 1 and comes back as
// 10.
QList<qint32> unscaleMarkers(const QList<qint32>& markers, int percent) {
    QList<qint32> out;
    out.reserve(markers.size());
    for (qint32 m : markers)
        out << roundToInt(double(m) * 100.0 / percent);
    return out;
}

}  // namespace moye
