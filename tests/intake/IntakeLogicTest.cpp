/*
 * Checks the rules for entry names and for the pixel size of a PDF page, using strings and sizes
 * alone. An entry is either a picture path or a PDF path with a page suffix; pageEntry builds the
 * second form and parsePageEntry takes it apart. pdfPageSize turns a size in points into pixels
 * and also returns the status text and the changes to the limit controls.
 */
#include "intake/Entries.h"
#include "intake/PdfPageSize.h"
#include "platform/Error.h"

#include <gtest/gtest.h>
#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(Entries, ExtensionsDecideTheKind) {
    // Case does not matter, but the spelling does: .jpg is accepted and .jpeg is not. A whole .pdf
    // is unsupported as an entry because only a single page of it is one. In /a.b/noext the dot
    // belongs to the folder, so there is no extension.
    const QList<std::pair<QString, EntryKind>> cases = {
        {u"/a/photo.Jpg"_s, EntryKind::Image},      {u"/a/PHOTO.JPG"_s, EntryKind::Image},
        {u"/a/scan.png"_s, EntryKind::Image},       {u"/a/anim.gif"_s, EntryKind::Image},
        {u"/a/old.bmp"_s, EntryKind::Image},        {u"/a/photo.jpeg"_s, EntryKind::Unsupported},
        {u"/a/scan.tif"_s, EntryKind::Unsupported}, {u"/a/book.pdf"_s, EntryKind::Unsupported},
        {u"/a.b/noext"_s, EntryKind::Unsupported},  {u"/a/卷一.pdf.第12页"_s, EntryKind::PdfPage},
    };
    for (const auto& [entry, kind] : cases)
        EXPECT_EQ(entryKind(entry), kind) << entry.toStdString();
}

TEST(Entries, PageEntriesNameTheirDocumentAndPage) {
    EXPECT_EQ(pageEntry(u"/书/卷一.pdf"_s, 12), u"/书/卷一.pdf.第12页"_s);
    const auto page = parsePageEntry(u"/书/卷一.pdf.第12页"_s);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pdfPath, u"/书/卷一.pdf"_s);
    EXPECT_EQ(page->page, 12);
    const auto windows = parsePageEntry(u"D:\\书\\卷一.pdf.第3页"_s);
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->pdfPath, u"D:\\书\\卷一.pdf"_s);
    EXPECT_EQ(parsePageEntry(u"/a/photo.jpg"_s), std::nullopt);
}

TEST(PdfPageSize, TheSizeRules) {
    // Points become pixels at 96 per 72, that is times 4/3. With the scale 1.5 the factor is 2, so
    // 595 x 842 gives 1190 x 1684; without it, 793 x 1123. The limit is off here, so the 50 in
    // limitText has no effect.
    const QSizeF a4(595, 842);
    PdfSizeSettings s;
    s.dpiScale = 1.5f;
    s.limitText = "50";
    PdfPageSize size = pdfPageSize(a4, s);
    EXPECT_EQ(size.size, QSize(1190, 1684));
    EXPECT_EQ(size.statusSuffix, u" DPI缩放150%"_s);

    s.noDpiScaling = true;
    size = pdfPageSize(a4, s);
    EXPECT_EQ(size.size, QSize(793, 1123));
    EXPECT_EQ(size.statusSuffix, u" DPI缩放被禁用"_s);

    // A page that renders 6000 pixels wide: the limit goes 100, 90, ... 60.
    PdfSizeSettings wide;
    wide.limitText = "50";
    // At 70 percent the width is still 4200, above 4096; at 60 it is 3600. tickLimit asks the
    // caller to switch the limit on.
    size = pdfPageSize({4500, 3000}, wide);
    EXPECT_EQ(size.size, QSize(3600, 2400));
    EXPECT_EQ(size.newLimitText, u"60"_s);
    EXPECT_TRUE(size.tickLimit);
    EXPECT_TRUE(size.statusSuffix.endsWith(u" 限制PDF宽高启用"_s));

    wide.autoShrink = false;  // rendered at full size; the view warns
    EXPECT_EQ(pdfPageSize({4500, 3000}, wide).size, QSize(6000, 4000));

    // The limit already on and still too large: measured against the unreduced size, so
    // one percentage applies, the one the field shows.
    PdfSizeSettings limited;
    limited.limit = true;
    limited.limitText = "50";
    size = pdfPageSize({15000, 1000}, limited);  // 20000 wide before the limit
    // 30 percent of 20000 is 6000 and too wide, 20 percent is 4000 and fits. Taken from the width
    // already halved, 20 percent would give 2000.
    EXPECT_EQ(size.newLimitText, u"20"_s);
    EXPECT_EQ(size.size.width(), 4000);
    EXPECT_FALSE(size.tickLimit);

    PdfSizeSettings big;  // too large on a scaled screen: the scaling goes
    big.dpiScale = 1.25f;
    big.autoShrink = false;
    // 3000 points are 4000 pixels, which fit, but 5000 at the scale 1.25, which do not.
    EXPECT_EQ(pdfPageSize({3000, 100}, big).statusSuffix, u" 因图片过大DPI缩放已禁用"_s);

    // The second character is the letter o. The limit is on, so the text is needed and must be
    // refused, not read as 5.
    limited.limitText = "5o";
    EXPECT_THROW(pdfPageSize(a4, limited), Error);
}

}  // namespace
}  // namespace moye
