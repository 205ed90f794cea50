/*
 * Puts the status line together from values the caller has gathered, keeping no state. The list
 * count comes first, then either the notice that no picture is loaded or the sizes, pixel format
 * and zoom.
 */
#include "view/StatusText.h"

#include "platform/Rounding.h"
#include "view/EdgeRect.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

QString buildStatusText(const StatusInputs& in) {
    QString text;
    if (in.listCount > 0)
        text += u"图片数量"_s + QString::number(in.listCount) + u" "_s;
    // The limit has already shrunk the page, so both percentages multiply: a limit of 50 at zoom
    // 110 shows 55. The 64-bit cast keeps the product from overflowing.
    const int shownZoom = in.pdfPageLimited
                              ? roundToInt(double(qint64(in.limitPercent) * in.zoomPercent) / 100.0)
                              : in.zoomPercent;
    if (!in.picture || in.picture->isNull() || in.picture->width() == 0)
        return text + u"图片信息：没有加载图片"_s;
    // The closing 原 runs into the next label, so the full picture's size reads as the original
    // beside the selection's.
    if (in.selection)
        text += u"局部图片信息：宽"_s + QString::number(in.selection->right - in.selection->left) +
                u" 高"_s + QString::number(in.selection->bottom - in.selection->top) + u" 原"_s;
    return text + u"图片信息：宽"_s + QString::number(in.picture->width()) + u" 高"_s +
           QString::number(in.picture->height()) + u" "_s + pixelFormatName(in.picture->format()) +
           u" 缩放："_s + QString::number(shownZoom) + u"%"_s;
}

// Alpha and channel order make no difference to the name. Formats not listed, such as the 64-bit
// ones, get the unknown text.
QString pixelFormatName(QImage::Format format) {
    switch (format) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            return u"pf1bit"_s;
        case QImage::Format_Indexed8:
        case QImage::Format_Grayscale8:
        case QImage::Format_Alpha8:
            return u"pf8bit"_s;
        case QImage::Format_RGB555:
            return u"pf15bit"_s;
        case QImage::Format_RGB16:
            return u"pf16bit"_s;
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
            return u"pf24bit"_s;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            return u"pf32bit"_s;
        default:
            return u"格式未知"_s;
    }
}

}  // namespace moye
