/*
 * Sorts list entries by the text from the file name's last dot, and builds and parses PDF page
 * entries. parsePageEntry relies on entryKind to confirm the closing character, then splits the
 * name at the mark pageEntry writes. Nothing here touches the disk.
 */
#include "intake/Entries.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

qsizetype fileNameStart(const QString& entry) {
    return std::max(entry.lastIndexOf(u'/'), entry.lastIndexOf(u'\\')) + 1;
}

}  // namespace

QString entryExtension(const QString& entry) {
    const qsizetype dot = entry.lastIndexOf(u'.');
    // Without a dot, -1 is below every start; in "a.b/c" the dot (1) belongs to the folder, before
    // start 4.
    if (dot < fileNameStart(entry))
        return {};
    QString ext = entry.mid(dot);
    for (QChar& c : ext)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return ext;
}

EntryKind entryKind(const QString& entry) {
    const QString ext = entryExtension(entry);
    static const QStringList images = {u".JPG"_s, u".PNG"_s, u".GIF"_s, u".BMP"_s};
    if (images.contains(ext))
        return EntryKind::Image;
    // The page number is not checked here; parsePageEntry does that.
    if (!ext.isEmpty() && ext.back() == u'页')
        return EntryKind::PdfPage;
    return EntryKind::Unsupported;
}

QString pageEntry(const QString& pdfPath, int page) {
    return pdfPath + u".第"_s + QString::number(page) + u"页"_s;
}

std::optional<PageRef> parsePageEntry(const QString& entry) {
    if (entryKind(entry) != EntryKind::PdfPage)
        return std::nullopt;
    const qsizetype nameStart = fileNameStart(entry);
    const QString name = entry.mid(nameStart).chopped(1);  // without the closing 页
    const qsizetype mark = name.indexOf(u".第"_s);
    if (mark < 0)
        return std::nullopt;
    bool ok = false;
    const int page = name.mid(mark + 2, 5).toInt(&ok);
    if (!ok || page < 1)
        return std::nullopt;
    // "d/x.pdf.第3页" has nameStart 2 and mark 5, giving "d/x.pdf" and page 3.
    return PageRef{entry.left(nameStart) + name.left(mark), page};
}

}  // namespace moye
