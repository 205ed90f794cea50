/*
 * Turns the pages of an open PDF into numbered JPEG files. pdfExportSize fixes one pixel size from
 * the first page, and exportPdfPages then renders, optionally watermarks and writes the pages one
 * after another at that size. One page picture is held at a time.
 */
#include "intake/PdfExport.h"

#include "intake/ImageFile.h"
#include "intake/PdfDocument.h"
#include "platform/Error.h"
#include "platform/Rounding.h"
#include "view/Zoom.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace moye {

QSize pdfExportSize(QSizeF firstPagePoints, const PdfExportSettings& settings) {
    // Left to right in extended precision: points × 96 / 72 × scale × zoom / 100.
    const auto side = [&](double points) {
        // A width of 595 points at scale 1.25 and zoom 100 gives 595 × 96 / 72 × 1.25 = 991.67, so
        // 992 pixels.
        const long double pixels =
            (long double)points * 96 / 72 * settings.dpiScale * settings.zoomPercent / 100;
        return roundToInt(double(pixels));
    };
    int w = side(firstPagePoints.width());
    int h = side(firstPagePoints.height());
    // Both sides are divided when either is too large, which keeps the proportions. The zoom stays
    // in: 3000 points at scale 1.5 and zoom 200 give 12000, then 8000.
    if (w > MaxRecognitionSide || h > MaxRecognitionSide || settings.noDpiScaling) {
        w = roundToInt(w / double(settings.dpiScale));
        h = roundToInt(h / double(settings.dpiScale));
    }
    if (settings.limit) {
        // The percentage comes from a text field, so the product is formed in 64 bits to keep a
        // large one from overflowing an int.
        w = roundToInt(double(qint64(settings.limitPercent) * w) / 100.0);
        h = roundToInt(double(qint64(settings.limitPercent) * h) / 100.0);
    }
    return {w, h};
}

void writeJpeg(const QImage& picture, const QString& path) {
    const auto fail = [&](const QString& why) { return FileError(u"无法保存文件"_s, path, why); };
    // Encoded in memory first: a picture the encoder refuses leaves no file behind.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(picture))
        throw fail(writer.errorString());
    // The data goes to a temporary file that replaces the target on commit; leaving before that
    // discards it and keeps an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw fail(file.errorString());
    if (file.write(jpeg) != jpeg.size())
        throw fail(file.errorString());
    if (!file.commit())
        throw fail(file.errorString());
}

void drawWatermark(QImage& page, const QString& text) {
    QPainter painter(&page);
    painter.setPen(QColor(128, 128, 128));
    painter.setBackground(Qt::white);
    // Opaque mode fills the background behind the letters, which keeps them readable on a dark
    // page.
    painter.setBackgroundMode(Qt::OpaqueMode);
    const QRect area(10, page.height() - 30, page.width(), 30);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void exportPdfPages(const PdfDocument& document, QSize size, const QString& folder,
                    const QString& baseName, const QString& watermark,
                    const std::function<void(int page, int count)>& progress) {
    // Checked before the loop, so a size that cannot be handled writes no file at all.
    if (size.isEmpty() || qint64(size.width()) * size.height() > MaxPicturePixels)
        throw Error(u"导出的图片尺寸（宽%1 高%2）无法处理，请缩小后再转存。"_s.arg(size.width())
                        .arg(size.height()));
    const int count = document.pageCount();
    const QString stem = QDir(folder).filePath(baseName);
    for (int page = 1; page <= count; ++page) {
        if (progress)
            progress(page, count);
        // Pages count from 1 in the file names and the progress, but from 0 in render.
        QImage picture = document.render(page - 1, size);
        if (!watermark.isEmpty())
            drawWatermark(picture, watermark);
        writeJpeg(picture, stem + QString::number(page) + u".jpg"_s);
    }
}

}  // namespace moye
