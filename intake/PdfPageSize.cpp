/*
 * Computes the pixel size a page is rendered at, with the status notes and the changed limit that
 * go with it. Two sizes are carried side by side: size has the user's percentage applied, base
 * does not, and the automatic shrink works from base.
 */
#include "intake/PdfPageSize.h"

#include "platform/Numbers.h"
#include "platform/Rounding.h"
#include "view/Zoom.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

QSize percentOf(QSize size, int percent) {
    return {roundToInt(double(qint64(percent) * size.width()) / 100.0),
            roundToInt(double(qint64(percent) * size.height()) / 100.0)};
}

bool oversize(QSize s) {
    return s.width() > MaxRecognitionSide || s.height() > MaxRecognitionSide;
}

}  // namespace

PdfPageSize pdfPageSize(QSizeF points, const PdfSizeSettings& s) {
    PdfPageSize out;
    const double scale = s.dpiScale;
    const bool scaledScreen = scale > 1.001;
    QSize base(roundToInt(points.width() * 96.0 / 72.0 * scale),
               roundToInt(points.height() * 96.0 / 72.0 * scale));
    QSize size = s.limit ? percentOf(base, parseInteger(s.limitText)) : base;

    if (scaledScreen)
        out.statusSuffix = u" DPI缩放"_s + QString::number(roundToInt(100.0 * scale)) + u"%"_s;
    // Tested after the limit, so a small enough percentage keeps the screen scale: 5000 pixels at
    // 50 % are 2500 and pass.
    if (oversize(size) || s.noDpiScaling) {
        if (s.noDpiScaling)
            out.statusSuffix = u" DPI缩放被禁用"_s;
        else if (scaledScreen)
            out.statusSuffix = u" 因图片过大DPI缩放已禁用"_s;
        size = {roundToInt(size.width() / scale), roundToInt(size.height() / scale)};
        base = {roundToInt(base.width() / scale), roundToInt(base.height() / scale)};
    }

    bool limited = s.limit;
    if (oversize(size) && s.autoShrink) {
        int percent = (s.limitText.isEmpty() || !s.limit) ? 100 : parseInteger(s.limitText);
        // A base width of 6000 goes from 100 down to 60 %, where 3600 fits. From 10 the next step
        // is 1, not 0, and the loop ends there.
        while (percent > 1 && double(qint64(percent) * base.width()) / 100.0 > MaxRecognitionSide)
            percent = std::max(1, percent - 10);
        // The height goes on from the percentage the width needed, so one value serves both sides.
        while (percent > 1 && double(qint64(percent) * base.height()) / 100.0 > MaxRecognitionSide)
            percent = std::max(1, percent - 10);
        size = percentOf(base, percent);
        out.newLimitText = QString::number(percent);
        out.tickLimit = !s.limit;
        limited = true;
    }
    if (limited)
        out.statusSuffix += u" 限制PDF宽高启用"_s;
    out.size = size;
    return out;
}

}  // namespace moye
