#include "intake/PdfDocument.h"

#include "platform/Error.h"
#include "platform/NativeName.h"

#include <poppler-qt6.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {

PdfDocument::PdfDocument(const QString& path) : path_(path) {
    const auto fail = [&](const QString& why) {
        return Error(u"无法打开PDF文件 "_s + path + u"："_s + why);
    };
    if (!isNativeFile(path))
        throw fail(u"文件不存在。"_s);
    if (const QString why = openNativeForReading(file_, path); !why.isEmpty())
        throw fail(why);
    document_ = Poppler::Document::load(&file_);
    if (!document_)
        throw fail(u"文件已损坏或不是PDF文件。"_s);
    // A locked document must not be asked for its pages (poppler does not survive it).
    if (document_->isLocked())
        throw fail(u"文件有密码保护。"_s);
    document_->setRenderHint(Poppler::Document::Antialiasing);
    document_->setRenderHint(Poppler::Document::TextAntialiasing);
    document_->setPaperColor(Qt::white);
    // A page count can lie: at least one page must really be there.
    bool anyPage = false;
    for (int i = 0; i < document_->numPages() && !anyPage; ++i)
        anyPage = document_->page(i) != nullptr;
    if (!anyPage)
        throw fail(u"文件中没有可以显示的页面。"_s);
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const {
    return document_->numPages();
}

QSizeF PdfDocument::pageSizePoints(int index) const {
    const std::unique_ptr<Poppler::Page> page = document_->page(index);
    if (!page)
        throw Error(u"PDF文件 "_s + path_ + u" 没有第"_s + QString::number(index + 1) + u"页。"_s);
    return page->pageSizeF();
}

QImage PdfDocument::render(int index, QSize size) const {
    const std::unique_ptr<Poppler::Page> page = document_->page(index);
    const auto fail = [&] {
        return Error(u"PDF文件 "_s + path_ + u" 的第"_s + QString::number(index + 1) +
                     u"页无法显示。"_s);
    };
    if (!page || size.isEmpty())
        throw fail();
    const QSizeF points = page->pageSizeF();
    QImage image = page->renderToImage(72.0 * size.width() / points.width(),
                                       72.0 * size.height() / points.height(), 0, 0, size.width(),
                                       size.height());
    if (image.isNull())
        throw fail();
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_RGB32);
    return image;
}

}  // namespace moye
