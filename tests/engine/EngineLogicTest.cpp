#include "engine/LocalOcrService.h"
#include "engine/PaddleOcr.h"
#include "engine/PageLayout.h"
#include "engine/TestPages.h"
#include "engine/TextCleanup.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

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

// A reading of characters at the given recognizer steps, each as sure as given.
TextRead readAt(const QString& text, const QList<int>& steps, int lineSteps, float sure = 1.0f) {
    TextRead read;
    read.text = text;
    for (char32_t c : text.toUcs4())
        read.characters << ReadChar{c, sure};
    read.steps = steps;
    read.lineSteps = lineSteps;
    return read;
}

TEST(ReadAgain, AStretchWithRoomForACharacterIsAGap) {
    struct Case {
        const char* name;
        QList<int> steps;
        int lineSteps;
        bool gap;  // at least 1.5 pitches
    };
    // Five characters, one pitch (7 steps) apart, each read about the middle of its cell.
    const QList<Case> cases = {
        {"evenly spaced", {3, 10, 17, 24, 31}, 35, false},
        {"a little unevenly", {3, 11, 17, 25, 31}, 35, false},
        {"a character dropped inside", {3, 10, 24, 31, 38}, 42, true},
        {"the first character dropped", {10, 17, 24, 31, 38}, 42, true},
        {"the last character dropped", {3, 10, 17, 24, 31}, 42, true},
    };
    for (const Case& c : cases) {
        const double gap = widestGap(readAt(u"學而時習之"_s, c.steps, c.lineSteps));
        EXPECT_EQ(gap >= 1.5, c.gap) << c.name << ": " << gap;
    }
    // Too few characters to know the pitch.
    EXPECT_EQ(widestGap(readAt(u"學而"_s, {3, 24}, 28)), 0);
}

TEST(PaddleOcr, TheCharactersOfAPrintedLineAreReadOnePitchApart) {
    // The steps come from the model itself: a plain line of evenly set characters shows
    // no gap.
    const std::shared_ptr<const PaddleOcr> ocr =
        LocalOcrService(EngineSetup{QCoreApplication::applicationDirPath(), 0}).paddleOcr();
    const test::TestPage page = test::horizontalPage({u"天地玄黄宇宙洪荒日月盈昃"_s}, 32, 8);
    const std::vector<TextBox> boxes = ocr->detect(page.image);
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<TextRead> reads =
        ocr->recognize({PaddleOcr::crop(page.image, boxes.front())}, {true});
    ASSERT_EQ(reads.size(), 1u);
    ASSERT_EQ(reads[0].characters.size(), 12);
    ASSERT_EQ(reads[0].steps.size(), reads[0].characters.size());
    EXPECT_LT(widestGap(reads[0]), 1.5);
    EXPECT_GT(reads[0].lineSteps, reads[0].steps.last());
}

}  // namespace
}  // namespace moye
