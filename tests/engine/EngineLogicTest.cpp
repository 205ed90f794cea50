#include "engine/ColumnLine.h"
#include "engine/LocalOcrService.h"
#include "engine/PaddleOcr.h"
#include "engine/PageLayout.h"
#include "engine/TestPages.h"
#include "engine/TextCleanup.h"

#include <gtest/gtest.h>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(TextCleanup, NoSpacesBetweenChineseCharactersSpacesBetweenLatinWordsStay) {
    const QList<std::pair<QString, QString>> cases = {
        {u"学 而 时 习 之"_s, u"学而时习之"_s},
        {u"不 亦 说 乎 ? 有 朋"_s, u"不亦说乎?有朋"_s},
        {u"乎 ” 人"_s, u"乎”人"_s},
        {u"Qt 6 的 界面 library"_s, u"Qt 6 的界面 library"_s},  // beside Latin words it stays
        {u"It was the best of times"_s, u"It was the best of times"_s},
        {u"한국 어"_s, u"한국어"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(removeSpacesBetweenCjk(in), out) << in.toStdString();
}

TEST(LocalOcrService, PartsOfALineJoinWithoutASpaceBetweenChineseCharacters) {
    // Parts of one line the detector split apart (20 px high, from x = left to right): a
    // space between them, but none between two Chinese characters close together and an
    // ideographic space between Chinese labels set apart; a tab between cells stays.
    auto item = [](const QString& text, char16_t joins, int left, int right) {
        ReadItem r;
        r.item.joinsPrevious = joins;
        r.item.bounds = QRect(QPoint(left, 0), QPoint(right, 19));
        r.text = text;
        return r;
    };
    const QList<RecognizedLine> lines =
        joinedLines({item(u"% 部"_s, 0, 0, 40), item(u"分会自"_s, u' ', 50, 110),
                     item(u"动忽略，即只输出"_s, u' ', 120, 280), item(u"48-50"_s, u' ', 300, 350),
                     item(u"中央日志"_s, 0, 0, 80), item(u"日志"_s, u'\t', 200, 240),
                     item(u"普通识别"_s, 0, 0, 80), item(u"繁体竖排识别"_s, u' ', 110, 230)});
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].text, u"% 部分会自动忽略，即只输出 48-50"_s);
    EXPECT_EQ(lines[1].text, u"中央日志\t日志"_s);
    EXPECT_EQ(lines[2].text, u"普通识别\u3000繁体竖排识别"_s);
}

TEST(LocalOcrService, ALineOfLatinPartsTakesHalfWidthPunctuation) {
    // A row of a table of contents, its page number a cell apart, and a Chinese row of a
    // table whose Latin cell keeps the marks it was read with.
    auto item = [](const QString& text, char16_t joins) {
        ReadItem r;
        r.item.joinsPrevious = joins;
        r.text = text;
        return r;
    };
    QList<ReadItem> items = {item(u"xhc.tcl （optional HAL file）。。"_s, 0), item(u"38"_s, u'\t'),
                             item(u"中央日志"_s, 0), item(u"a（b）"_s, u'\t')};
    latinLinesInHalfWidth(items);
    EXPECT_EQ(items[0].text, u"xhc.tcl (optional HAL file).."_s);
    EXPECT_EQ(items[1].text, u"38"_s);
    EXPECT_EQ(items[3].text, u"a（b）"_s);
}

TEST(PageLayout, TellsColumnsFromRowsAndFindsEachColumnRightToLeft) {
    const QImage vertical = toGrey(test::verticalPage(test::traditionalColumns(), 28, 16).image);
    const QImage dense =
        toGrey(test::horizontalPage(test::simplifiedParagraphLines(), 24, 4).image);
    const QImage airy =
        toGrey(test::horizontalPage(test::simplifiedParagraphLines(), 24, 24).image);
    EXPECT_TRUE(textRunsVertically(vertical, inkThreshold(vertical)));
    EXPECT_FALSE(textRunsVertically(dense, inkThreshold(dense)));
    EXPECT_FALSE(textRunsVertically(airy, inkThreshold(airy)));

    // One column cut out of the page is still vertical text.
    const QImage strip = vertical.copy(vertical.width() - 100, 0, 60, vertical.height());
    EXPECT_TRUE(textRunsVertically(strip, inkThreshold(strip)));
    const QImage line = dense.copy(0, 0, dense.width(), 70);
    EXPECT_FALSE(textRunsVertically(line, inkThreshold(line)));

    const QList<QRect> columns = findTextColumns(vertical, inkThreshold(vertical));
    ASSERT_EQ(columns.size(), test::traditionalColumns().size());
    for (qsizetype i = 1; i < columns.size(); ++i) {
        EXPECT_LT(columns[i].right(), columns[i - 1].left());  // right to left, no overlap
        EXPECT_GT(columns[i].width(), 20);                     // whole characters, not strokes
    }
}

TEST(PageLayout, InkCoverageCountsTheInkNearTheRegions) {
    const QImage page =
        toGrey(test::horizontalPage({u"学而时习之"_s, u"不亦说乎"_s}, 40, 40).image);
    const int threshold = inkThreshold(page);
    // The ink's own extent, and its upper half (the first line).
    int top = page.height(), bottom = 0, left = page.width(), right = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.constScanLine(y)[x] < threshold) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const QRectF all(QPointF(left, top), QPointF(right + 1, bottom + 1));
    const QRectF firstLine(all.left(), all.top(), all.width(), 44);
    // A region a little tighter than the ink still covers it.
    EXPECT_DOUBLE_EQ(inkCoverage(page, threshold, {QPolygonF(all.adjusted(3, 3, -3, -3))}), 1.0);
    const double half = inkCoverage(page, threshold, {QPolygonF(firstLine)});
    EXPECT_GT(half, 0.4);
    EXPECT_LT(half, 0.8);
    EXPECT_DOUBLE_EQ(inkCoverage(page, threshold, {}), 0.0);
    QImage blank(200, 100, QImage::Format_Grayscale8);
    blank.fill(255);
    EXPECT_DOUBLE_EQ(inkCoverage(blank, inkThreshold(blank), {}), 1.0);
}

TEST(PageLayout, PaperLitUnevenlyIsMadeEvenlyWhiteTheInkStays) {
    const QImage page =
        toGrey(test::horizontalPage(test::simplifiedParagraphLines(), 24, 12).image);
    // Lit evenly: the same picture back.
    EXPECT_EQ(evenlyLit(page), page);
    // Under a lamp to the right: the paper at the left edge a third as bright. Otsu's threshold
    // over the whole page then takes the dark paper for ink.
    QImage lamp = page;
    for (int y = 0; y < lamp.height(); ++y)
        for (int x = 0; x < lamp.width(); ++x)
            lamp.scanLine(y)[x] = uchar(lamp.scanLine(y)[x] * (0.3 + 0.7 * x / lamp.width()));
    auto inkShare = [](const QImage& g) {
        const int t = inkThreshold(g);
        qint64 ink = 0;
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x)
                ink += g.constScanLine(y)[x] < t;
        return double(ink) / double(qint64(g.width()) * g.height());
    };
    const double printed = inkShare(page);
    EXPECT_GT(inkShare(lamp), 2 * printed);
    EXPECT_EQ(darkGroundsTurned(lamp, lamp).grey, lamp);  // darkened paper is no dark ground
    const QImage even = evenlyLit(lamp);
    EXPECT_NEAR(inkShare(even), printed, 0.3 * printed);
    // The margin at the left is white paper again, in colour as well.
    EXPECT_GT(even.pixelColor(4, even.height() / 2).value(), 240);
    const LitPage lit = evenlyLitPage(lamp.convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(lit.grey, even);
    EXPECT_GT(lit.picture.pixelColor(4, even.height() / 2).value(), 240);
    // A slide's pattern is no light: bands of grey across the page stay as they are.
    QImage bands = page;
    for (int y = 0; y < bands.height(); ++y)
        if ((y / 80) % 2)
            for (int x = 0; x < bands.width(); ++x)
                bands.scanLine(y)[x] = uchar(bands.scanLine(y)[x] * 0.6);
    EXPECT_EQ(evenlyLit(bands), bands);
}

TEST(PageLayout, LightPrintOnADarkGroundIsTurnedDarkOnWhiteHeavyGlyphsStay) {
    QImage page(640, 420, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont heavy(u"Noto Sans CJK SC"_s);
    heavy.setPixelSize(56);
    heavy.setWeight(QFont::Black);
    painter.setFont(heavy);
    painter.setPen(Qt::black);
    painter.drawText(20, 70, u"圖■"_s);  // heavy glyphs: dark, holed, but no ground
    painter.fillRect(20, 100, 600, 300, Qt::black);
    QFont mono(u"DejaVu Sans Mono"_s);
    mono.setPixelSize(18);
    painter.setFont(mono);
    painter.setPen(Qt::white);
    painter.drawText(36, 140, u"$ ls -l /etc/network"_s);
    painter.drawText(36, 180, u"total 24 drwxr-xr-x"_s);
    // A light dialog on the dark ground, its print dark.
    painter.fillRect(300, 220, 300, 160, QColor(200, 200, 200));
    painter.setPen(Qt::black);
    painter.drawText(320, 300, u"<Ok>  <Cancel>"_s);
    painter.end();
    const LitPage turned = darkGroundsTurned(page, toGrey(page));
    auto ink = [](const QImage& grey, const QRect& r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += grey.constScanLine(y)[x] < 128;
        return double(dark) / (r.width() * r.height());
    };
    const QRect above(0, 0, 640, 96), terminal(20, 100, 270, 300), dialog(300, 220, 300, 160);
    EXPECT_EQ(turned.grey.copy(above), toGrey(page).copy(above));
    EXPECT_EQ(turned.grey.copy(dialog), toGrey(page).copy(dialog));
    const double before = ink(toGrey(page), terminal), after = ink(turned.grey, terminal);
    EXPECT_GT(before, 0.9);  // the ground
    EXPECT_GT(after, 0.01);  // the print, now dark
    EXPECT_LT(after, 0.1);
    EXPECT_EQ(turned.picture.pixelColor(30, 390), QColor(Qt::white));
}

TEST(PaddleOcr, AColumnIsCutOutAsALineOfUprightCharacters) {
    // One column of eight characters and two commas, 40 pixels a character.
    const test::TestPage page = test::verticalPage({u"學而時習之，不亦說乎，"_s}, 40, 20);
    const QImage grey = toGrey(page.image);
    const QRect column = findTextColumns(grey, inkThreshold(grey)).value(0);
    ASSERT_GT(column.height(), 8 * 40);
    const QImage line =
        PaddleOcr::crop(page.image, TextBox{QPolygonF(QRectF(column.adjusted(-4, -4, 4, 4)))});
    // As wide as the characters side by side, as high as one character: nothing turned.
    EXPECT_GT(line.width(), 8 * 40);
    EXPECT_LT(line.height(), 2 * 40);
    // The first character stands as in the column, not turned on its side.
    auto inkBox = [](const QImage& g) {
        const int t = inkThreshold(g);
        QRect box;
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x)
                if (g.constScanLine(y)[x] < t)
                    box |= QRect(x, y, 1, 1);
        return g.copy(box).scaled(32, 32);
    };
    auto difference = [](const QImage& a, const QImage& b) {
        qint64 sum = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                sum += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
        return sum;
    };
    const QImage first = inkBox(grey.copy(column.left(), column.top(), column.width(), 40));
    const QImage lineGrey = toGrey(line);
    // The first character of the line ends at the first gap of a few blank pixel columns.
    const int lineThreshold = inkThreshold(lineGrey);
    auto inkAt = [&](int x) {
        for (int y = 0; y < lineGrey.height(); ++y)
            if (lineGrey.constScanLine(y)[x] < lineThreshold)
                return true;
        return false;
    };
    int end = 0;
    while (end < lineGrey.width() && !inkAt(end))
        ++end;
    for (int blank = 0; end < lineGrey.width() && blank < 3; ++end)
        blank = inkAt(end) ? 0 : blank + 1;
    const QImage firstInLine = inkBox(lineGrey.copy(0, 0, end, lineGrey.height()));
    const QImage turned = first.transformed(QTransform().rotate(-90));
    EXPECT_LT(difference(first, firstInLine) * 2, difference(turned, firstInLine));
}

constexpr int kColumnMargin = 4;

// One column of text set in cells of the given pitch, with a little paper around it, as
// the detector cuts a column out of a page.
cv::Mat setColumn(const QString& text, const QString& family, int pixelSize, int pitch) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    const int margin = kColumnMargin;
    QImage image(pixelSize + 2 * margin, int(text.size()) * pitch + 2 * margin,
                 QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < text.size(); ++i)
        painter.drawText(QRect(margin, margin + int(i) * pitch, pixelSize, pitch), Qt::AlignCenter,
                         QString(text[i]));
    painter.end();
    return cv::Mat(image.height(), image.width(), CV_8UC3, image.bits(),
                   size_t(image.bytesPerLine()))
        .clone();
}

TEST(ColumnLine, EachCharacterAndEachMarkOfAColumnGetsACellOfItsOwn) {
    // Marks close to the character below them, characters whose parts stand apart (the
    // strokes of 二 and 三, the dots atop 六, 文, 言), and a column with no marks; in a
    // Ming and a sans face, in airy and tight cells.
    const QStringList columns = {u"學而時習之，不亦說乎，"_s, u"友交，言而有信。雖曰"_s,
                                 u"一二三，六文之。主言"_s, u"勿憚改。口，口曰"_s,
                                 u"天地玄黃宇宙洪荒"_s};
    struct Setting {
        const char16_t* family;
        int pixelSize, pitch;
    };
    const Setting settings[] = {
        {u"AR PL UMing TW", 48, 56}, {u"AR PL UMing TW", 30, 34}, {u"WenQuanYi Micro Hei", 40, 44}};
    for (const Setting& s : settings) {
        for (const QString& text : columns) {
            const QString family = QString::fromUtf16(s.family);
            const CharacterLine cut =
                charactersSideBySide(setColumn(text, family, s.pixelSize, s.pitch));
            const std::string name = text.toStdString() + " in " + family.toStdString() + " " +
                                     std::to_string(s.pixelSize);
            EXPECT_FALSE(cut.line.empty()) << name;
            ASSERT_EQ(cut.characters(), text.size()) << name;
            // Each stands in a cell of its own, in order.
            for (size_t i = 0; i < cut.rows.size(); ++i) {
                EXPECT_EQ((cut.rows[i].first - kColumnMargin) / s.pitch, int(i)) << name;
                EXPECT_EQ((cut.rows[i].second - 1 - kColumnMargin) / s.pitch, int(i)) << name;
            }
        }
    }
}

}  // namespace
}  // namespace moye
