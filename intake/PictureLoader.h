#pragma once

#include "intake/PdfPageSize.h"

#include <QImage>
#include <QString>
#include <memory>

namespace moye {

class PdfDocument;

// What loading one list entry gives.
struct LoadedEntry {
    QImage picture;
    bool isPdfPage = false;
    PdfPageSize pdf;  // for a PDF page: its size, status notes and limit changes
    // Set when the picture file decoded only in part: what to tell the user. The
    // picture then holds what decoded.
    QString incomplete;
};

// Loads list entries: image files by their extension, PDF page entries by rendering
// the page from the open document, opening the entry's document when it is not the
// open one (documents are told apart by their full path). Keeps one document open.
class PictureLoader {
public:
    PictureLoader();
    ~PictureLoader();

    // Throws moye::Error naming the file and the reason; an entry of an unsupported
    // kind is the caller's to refuse. shrinkOversize: see decodeImageFile.
    LoadedEntry load(const QString& entry, const PdfSizeSettings& settings,
                     bool shrinkOversize = false);

    // Opens a document (replacing the open one) and returns its page count.
    int open(const QString& pdfPath);
    // The open document's path; empty while none is open.
    QString openPath() const;
    // The open document; null while none is open.
    const PdfDocument* document() const { return document_.get(); }

private:
    std::unique_ptr<PdfDocument> document_;
};

}  // namespace moye
