#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

namespace moye::test {

// One page of a generated PDF: its size in points and what is on it.
struct PdfPageSpec {
    QSizeF points;
    QString text;                // drawn large in the middle when set
    bool fullPagePhoto = false;  // a dark full-page picture
};

void writePdf(const QString& path, const QList<PdfPageSpec>& pages);
void writeImage(const QString& path, const QImage& image, const char* format);
// A picture in a given format and size, filled with one colour.
QImage solidPicture(QSize size, QImage::Format format, QColor colour);
// The share of pixels darker than mid-grey.
double darkShare(const QImage& picture);

}  // namespace moye::test
