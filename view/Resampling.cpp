// The resampling of the zoom and the rotation, through OpenCV. A file of its own: the
// program reaches it in a module opened on first use (app/MediaBridge), so OpenCV is not
// loaded before the window shows.
#include "platform/Rounding.h"
#include "view/Rotation.h"
#include "view/Zoom.h"

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

namespace moye {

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

namespace {

// The source as 24-bit RGB rows; transparency is laid over black on the way.
QImage opaqueRgb(const QImage& source) {
    if (source.format() == QImage::Format_RGB888)
        return source;
    if (source.hasAlphaChannel()) {
        // Premultiplied colour is the colour over black; dropping the alpha byte keeps it
        // (Qt's own conversion would take the premultiplication back).
        const QImage premultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage rgb(source.size(), QImage::Format_RGB888);
        if (rgb.isNull())
            return rgb;
        const cv::Mat in(premultiplied.height(), premultiplied.width(), CV_8UC4,
                         const_cast<uchar*>(premultiplied.constBits()),
                         size_t(premultiplied.bytesPerLine()));
        cv::Mat out(rgb.height(), rgb.width(), CV_8UC3, rgb.bits(), size_t(rgb.bytesPerLine()));
        // 32-bit pixels lie in memory as blue, green, red, alpha (little-endian).
        cv::cvtColor(in, out, cv::COLOR_BGRA2RGB);
        return rgb;
    }
    return source.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

QImage rotateBitmap(const QImage& source, float angle) {
    const float r = std::numbers::pi_v<float> * angle / 180.0f;
    const float s = std::sin(r);
    const float c = std::cos(r);
    const QRectF bounds = rotatedBounds(source.width(), source.height(), c, s);
    QImage canvas(roundToInt(bounds.width()), roundToInt(bounds.height()), QImage::Format_RGB888);
    if (canvas.isNull() || source.isNull())
        return canvas;
    const QImage input = opaqueRgb(source);
    if (input.isNull())
        return {};
    const cv::Mat in(input.height(), input.width(), CV_8UC3, const_cast<uchar*>(input.constBits()),
                     size_t(input.bytesPerLine()));
    cv::Mat out(canvas.height(), canvas.width(), CV_8UC3, canvas.bits(),
                size_t(canvas.bytesPerLine()));
    // Pixel i covers [i, i + 1): its centre i + 0.5 turns about the corner and moves by
    // the bounds' offset, so the turned picture fills the canvas edge to edge.
    const double tx = 0.5 * c - 0.5 * s - bounds.left() - 0.5;
    const double ty = 0.5 * s + 0.5 * c - bounds.top() - 0.5;
    const cv::Matx23d turn(c, -s, tx, s, c, ty);
    // Every canvas pixel is written: outside the picture with the black border.
    cv::warpAffine(in, out, turn, out.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    return canvas;
}

}  // namespace moye
