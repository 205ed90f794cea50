/*
 * Makes the poppler calls and turns their failures into moye::Error. A document that passes the
 * checks in open is handed over as a raw pointer, which the caller must give back to close. The
 * other functions only borrow it, and a page fetched from it is freed before they return.
 */
#include "intake/PdfPages.h"

#include "platform/Error.h"

#include <poppler-qt6.h>
#include <QFile>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace moye::pdf {

Poppler::Document* open(QFile& file, const QString& path) {
    const auto fail = [&](const QString& why) {
        return Error(u"无法打开PDF文件 "_s + path + u"："_s + why);
    };
    // The document goes on reading from this QFile, so the file must outlive it.
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(&file);
    if (!document)
        throw fail(u"文件已损坏或不是PDF文件。"_s);
    // A locked document must not be asked for its pages (poppler does not survive it).
    if (document->isLocked())
        throw fail(u"文件有密码保护。"_s);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    document->setPaperColor(Qt::white);
    // A page count can lie: at least one page must really be there.
    bool anyPage = false;
    // Stops at the first page that loads, so usually only one page is tried.
    for (int i = 0; i < document->numPages() && !anyPage; ++i)
        anyPage = document->page(i) != nullptr;
    if (!anyPage)
        throw fail(u"文件中没有可以显示的页面。"_s);
    // Up to here the unique_ptr frees the document when a check throws; from here the caller owns
    // it.
    return document.release();
}

void close(Poppler::Document* document) {
    delete document;
}

int pageCount(const Poppler::Document& document) {
    return document.numPages();
}

QSizeF pageSizePoints(const Poppler::Document& document, int index, const QString& path) {
    const std::unique_ptr<Poppler::Page> page = document.page(index);
    if (!page)
        throw Error(u"PDF文件 "_s + path + u" 没有第"_s + QString::number(index + 1) + u"页。"_s);
    return page->pageSizeF();
}

QImage render(const Poppler::Document& document, int index, QSize size, const QString& path) {
    const std::unique_ptr<Poppler::Page> page = document.page(index);
    const auto fail = [&] {
        return Error(u"PDF文件 "_s + path + u" 的第"_s + QString::number(index + 1) +
                     u"页无法显示。"_s);
    };
    if (!page || size.isEmpty())
        throw fail();
    const QSizeF points = page->pageSizeF();
    // Each axis gets its own resolution so that the page fills the size exactly: 595 points across
    // 1190 pixels need 72 × 1190 / 595 = 144 DPI. A size of other proportions than the page's
    // stretches it.
    QImage image = page->renderToImage(72.0 * size.width() / points.width(),
                                       72.0 * size.height() / points.height(), 0, 0, size.width(),
                                       size.height());
    if (image.isNull())
        throw fail();
    // Both formats let through take four bytes a pixel; a picture in another one is converted.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_RGB32);
    return image;
}

}  // namespace moye::pdf
