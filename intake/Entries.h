#pragma once

#include <QString>
#include <optional>

namespace moye {

// A list entry is the path of an image file (.JPG .PNG .GIF .BMP in any letter case)
// or a PDF page entry: the PDF's full path + ".第" + page number from 1 + "页".
enum class EntryKind { Image, PdfPage, Unsupported };

// The text from the last dot of the file name, ASCII letters upper-cased; empty
// without a dot.
QString entryExtension(const QString& entry);
EntryKind entryKind(const QString& entry);

QString pageEntry(const QString& pdfPath, int page);

struct PageRef {
    QString pdfPath;
    int page = 0;  // from 1
};
// The document and page a page entry names; nullopt when it is not one.
std::optional<PageRef> parsePageEntry(const QString& entry);

}  // namespace moye
