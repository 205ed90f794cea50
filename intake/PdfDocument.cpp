/*
 * Binds a poppler document to the file it reads from: the constructor opens the file and then the
 * document on it, and the other methods hand that document to the functions in moye::pdf, with the
 * path where an error has to name it.
 */
#include "intake/PdfDocument.h"

#include "intake/PdfPages.h"
#include "platform/Error.h"
#include "platform/NativeName.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

void PdfDocument::Closer::operator()(Poppler::Document* document) const {
    pdf::close(document);
}

PdfDocument::PdfDocument(const QString& path) : path_(path) {
    const auto fail = [&](const QString& why) {
        return Error(u"无法打开PDF文件 "_s + path + u"："_s + why);
    };
    if (!isNativeFile(path))
        throw fail(u"文件不存在。"_s);
    if (const QString why = openNativeForReading(file_, path); !why.isEmpty())
        throw fail(why);
    // Members are destroyed in reverse order, so document_ is closed before file_, which it reads
    // from.
    document_.reset(pdf::open(file_, path));
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const {
    return pdf::pageCount(*document_);
}

QSizeF PdfDocument::pageSizePoints(int index) const {
    return pdf::pageSizePoints(*document_, index, path_);
}

QImage PdfDocument::render(int index, QSize size) const {
    return pdf::render(*document_, index, size, path_);
}

}  // namespace moye
