#include "view/Zoom.h"

#include "platform/Rounding.h"

#include <opencv2/imgproc.hpp>

using namespace Qt::Literals::StringLiterals;

namespace moye {

QSize zoomedSize(QSize base, int percent) {
    return {roundToInt(base.width() * (percent / 100.0)),
            roundToInt(base.height() * (percent / 100.0))};
}

int nextZoom(int percent, bool in) {
    if (in)
        return percent + 10;
    return percent > MinZoomPercent ? percent - 10 : percent;
}

int shrinkPercent(QSize size) {
    int p = 90;
    while (double(qint64(p) * size.width()) / 100.0 > MaxRecognitionSide)
        p -= 10;
    while (double(qint64(p) * size.height()) / 100.0 > MaxRecognitionSide)
        p -= 10;
    return p;
}

OversizeSide oversizeSide(QSize size) {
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

QList<qint32> unscaleMarkers(const QList<qint32>& markers, int percent) {
    QList<qint32> out;
    out.reserve(markers.size());
    for (qint32 m : markers)
        out << roundToInt(double(m) * 100.0 / percent);
    return out;
}

QImage resizeBicubic(const QImage& source, QSize size) {
    // 32-bit pictures are resampled in place of their own buffer; others are widened
    // to 32 bits once.
    const bool alpha = source.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage input = source.format() == format ? source : source.convertToFormat(format);
    QImage output(size, format);
    if (output.isNull() || input.isNull())
        return output;
    const cv::Mat in(input.height(), input.width(), CV_8UC4, const_cast<uchar*>(input.constBits()),
                     size_t(input.bytesPerLine()));
    cv::Mat out(output.height(), output.width(), CV_8UC4, output.bits(),
                size_t(output.bytesPerLine()));
    cv::resize(in, out, out.size(), 0, 0, cv::INTER_CUBIC);
    return output;
}

}  // namespace moye
