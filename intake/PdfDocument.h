#pragma once

#include <QFile>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>

namespace Poppler {
class Document;
}

namespace moye {

// An open PDF document (poppler), opened by its native file name. Pages are read from
// the file as they are needed.
class PdfDocument {
public:
    // Throws moye::Error naming the file: missing, damaged, not a PDF, password-protected,
    // no page at all.
    explicit PdfDocument(const QString& path);
    ~PdfDocument();

    const QString& path() const { return path_; }
    int pageCount() const;
    // A page's size in points (1/72 inch); index from 0.
    QSizeF pageSizePoints(int index) const;
    // The page on white at exactly the given size, annotations drawn, 32 bits per pixel.
    QImage render(int index, QSize size) const;

private:
    struct Closer {
        void operator()(Poppler::Document* document) const;
    };
    QString path_;
    QFile file_;  // read by the document while it is open
    std::unique_ptr<Poppler::Document, Closer> document_;
};

}  // namespace moye
