#include "intake/TestFiles.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace moye::test {

void writePdf(const QString& path, const QList<PdfPageSpec>& pages) {
    QPdfWriter writer(path);
    writer.setResolution(72);  // painter units are points
    writer.setPageMargins({0, 0, 0, 0});
    writer.setPageSize(
        QPageSize(pages.first().points, QPageSize::Point, {}, QPageSize::ExactMatch));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PdfPageSpec& page = pages[i];
        if (i > 0) {
            writer.setPageSize(QPageSize(page.points, QPageSize::Point, {}, QPageSize::ExactMatch));
            writer.newPage();
        }
        const QRectF area(QPointF(0, 0), page.points);
        if (page.fullPagePhoto) {
            QImage photo(200, 280, QImage::Format_RGB32);
            photo.fill(QColor(20, 30, 40));
            painter.drawImage(area, photo);
        }
        if (!page.text.isEmpty()) {
            QFont font(QStringLiteral("WenQuanYi Micro Hei"));
            font.setPixelSize(40);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(area, Qt::AlignCenter, page.text);
        }
    }
}

void writeImage(const QString& path, const QImage& image, const char* format) {
    image.save(path, format, 90);
}

QImage solidPicture(QSize size, QImage::Format format, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image.convertToFormat(format);
}

double darkShare(const QImage& picture) {
    qint64 dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 128)
                ++dark;
    return double(dark) / double(qint64(picture.width()) * picture.height());
}

}  // namespace moye::test
