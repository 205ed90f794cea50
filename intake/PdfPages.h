#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

class QFile;
namespace Poppler {
class Document;
}

// The calls into poppler behind PdfDocument, in one file of their own: the program
// reaches them in a module opened on first use (app/MediaBridge), so poppler is not
// loaded before the window shows. Each throws moye::Error naming `path` when it fails.
namespace moye::pdf {

// The document read from an open file, checked: a PDF, not locked, with a page.
Poppler::Document* open(QFile& file, const QString& path);
void close(Poppler::Document* document);
int pageCount(const Poppler::Document& document);
QSizeF pageSizePoints(const Poppler::Document& document, int index, const QString& path);
QImage render(const Poppler::Document& document, int index, QSize size, const QString& path);

}  // namespace moye::pdf
