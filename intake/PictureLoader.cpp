/*
 * Loads one list entry as a picture, by decoding an image file or by rendering a PDF page. The
 * document stays open between calls, so further pages of the same file do not open it again; an
 * entry with another path makes load go through open. That destroys the previous document, so a
 * pointer taken from document() must not be kept across either call.
 */
#include "intake/PictureLoader.h"

#include "intake/Entries.h"
#include "intake/ImageFile.h"
#include "intake/PdfDocument.h"
#include "platform/Error.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

PictureLoader::PictureLoader() = default;
PictureLoader::~PictureLoader() = default;

int PictureLoader::open(const QString& pdfPath) {
    document_.reset();  // a failed open leaves no document open
    document_ = std::make_unique<PdfDocument>(pdfPath);
    return document_->pageCount();
}

QString PictureLoader::openPath() const {
    return document_ ? document_->path() : QString();
}

LoadedEntry PictureLoader::load(const QString& entry, const PdfSizeSettings& settings,
                                bool shrinkOversize) {
    LoadedEntry out;
    if (entryKind(entry) == EntryKind::Image) {
        out.picture =
            decodeImageFile(entry, entryExtension(entry), &out.incomplete, shrinkOversize);
        return out;
    }
    const std::optional<PageRef> page = parsePageEntry(entry);
    if (!page)
        throw Error(u"无法识别的PDF页面：" + entry);
    out.isPdfPage = true;
    // After a failed open the path is empty, so the next page entry tries its file again instead
    // of using a stale document.
    if (openPath() != page->pdfPath)
        open(page->pdfPath);
    // Entries count pages from 1 and PdfDocument from 0, hence the − 1 in the calls below.
    if (page->page > document_->pageCount())
        throw Error(u"PDF文件 "_s + page->pdfPath + u" 没有第"_s + QString::number(page->page) +
                    u"页。"_s);
    out.pdf = pdfPageSize(document_->pageSizePoints(page->page - 1), settings);
    // Checked before rendering, so no picture of that size is ever requested; the product is
    // 64-bit because two int sides can overflow an int.
    if (qint64(out.pdf.size.width()) * out.pdf.size.height() > MaxPicturePixels) {
        // Advice that would help with the settings as they are.
        const QString advice =
            settings.autoShrink
                ? u"即使缩小到1%也超过可处理的%1万像素，无法显示。"_s.arg(MaxPicturePixels / 10000)
                : u"请在“其他设置”中勾选“大于4096自动缩小”，或勾选“限制PDF宽高为”并填入更小的百分比后再打开。"_s;
        throw Error(
            u"PDF文件 "_s + page->pdfPath + u" 的第"_s + QString::number(page->page) +
            u"页太大（宽%1 高%2），"_s.arg(out.pdf.size.width()).arg(out.pdf.size.height()) +
            advice);
    }
    out.picture = document_->render(page->page - 1, out.pdf.size);
    return out;
}

}  // namespace moye
