#include "engine/LineCrop.h"
#include "engine/LocalOcrService.h"
#include "engine/PageLayout.h"
#include "engine/TestPages.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

struct Ink {
    int pixels = 0;
    QRect box;
};

Ink inkOf(const QImage& picture) {
    const QImage grey = toGrey(picture);
    const int threshold = inkThreshold(grey);
    Ink ink;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            if (grey.constScanLine(y)[x] < threshold) {
                ++ink.pixels;
                ink.box |= QRect(x, y, 1, 1);
            }
    return ink;
}

TEST(LineCrop, TakesInTheStrokesARegionCutsOffButNotTheNextLine) {
    // Characters whose top or bottom strokes tell them apart (着/看, 自/目).
    QImage page = test::horizontalPage({u"着自看目着自"_s}, 40, 40).image;
    const Ink line = inkOf(page);
    ASSERT_GT(line.box.height(), 30);
    // A region whose top runs through the dots of 着 and the stroke over 自, and whose
    // bottom cuts the feet of the characters.
    const QRectF cutting = QRectF(line.box).adjusted(-8, 7, 8, -4);
    const QImage cropped = cropLine(page, QPolygonF(cutting));
    const Ink inCrop = inkOf(cropped);
    EXPECT_GE(cropped.height(), line.box.height());
    EXPECT_GT(inCrop.pixels, line.pixels * 97 / 100);
    // Paper above and below the ink, as the recognizer was trained on.
    EXPECT_GT(inCrop.box.top(), 0);
    EXPECT_LT(inCrop.box.bottom(), cropped.height() - 1);

    // A region that cuts nothing is cut out as it stands.
    const QRectF loose = QRectF(line.box).adjusted(-8, -8, 8, 8);
    EXPECT_EQ(cropLine(page, QPolygonF(loose)).height(), int(loose.height()));

    // Ink that runs on past the reach (a line above set touching this one) is not taken.
    QImage touching = page;
    for (int y = 0; y < line.box.top() + 2; ++y)
        for (int x = line.box.left(); x <= line.box.right(); ++x)
            touching.setPixelColor(x, y, Qt::black);
    const QImage notTaken = cropLine(touching, QPolygonF(cutting));
    EXPECT_LT(inkOf(notTaken).pixels, inCrop.pixels);
}

TEST(LineCrop, ASmallSquareRegionStaysUprightWhenItsEdgesMoveOut) {
    // A page number alone in its cell: with the room looked over above and below, its
    // region is as tall as a column, yet it is a row and must not be set on its side.
    const QImage page = test::horizontalPage({u"4"_s}, 40, 40).image;
    const Ink digit = inkOf(page);
    const QRectF cutting = QRectF(digit.box).adjusted(-2, 4, 2, -1);
    ASSERT_LT(cutting.height(), 1.5 * cutting.width());
    ASSERT_GE(1.8 * cutting.height(), 1.5 * cutting.width());
    const QImage cropped = cropLine(page, QPolygonF(cutting));
    EXPECT_EQ(cropped.width(), qRound(cutting.width()));
    const Ink inCrop = inkOf(cropped);
    EXPECT_GE(inCrop.box.height(), digit.box.height() - 1);
    EXPECT_LT(inCrop.box.width(), inCrop.box.height());
    EXPECT_GT(inCrop.pixels, digit.pixels * 97 / 100);
}

TEST(LocalOcrService, AMarkAloneOnItsLineIsWhatItsInkIs) {
    // A paragraph whose full stop wrapped onto a line of its own, a line of a zero, the
    // dots of a listing's left-out lines and a bullet.
    const QImage page =
        test::horizontalPage({u"本次测试共使用了三种字体"_s, u"。"_s, u"0"_s, u"..."_s, u"·"_s}, 30,
                             30)
            .image;
    // Each line's region: the run of inked rows, with a margin.
    QList<QRect> lines;
    const QImage grey = toGrey(page);
    const int threshold = inkThreshold(grey);
    for (int y = 0; y < grey.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < grey.width() && !inked; ++x)
            inked = grey.constScanLine(y)[x] < threshold;
        if (inked && (lines.isEmpty() || lines.last().bottom() + 1 < y))
            lines << QRect(0, y, page.width(), 1);
        else if (inked)
            lines.last().setBottom(y);
    }
    ASSERT_EQ(lines.size(), 5);
    QList<ReadItem> items;
    const QStringList read = {u"本次测试共使用了三种字体"_s, u"O"_s, u"0"_s, u"·"_s, u"·"_s};
    for (int i = 0; i < 5; ++i) {
        ReadItem r;
        r.item.bounds = lines[i].adjusted(0, -6, 0, 6);
        r.text = read[i];
        items << r;
    }
    markAloneOnItsLine(items, page);
    EXPECT_EQ(items[1].text, u"。"_s);
    // A digit stands as tall as the characters: it is what it was read as.
    EXPECT_EQ(items[2].text, u"0"_s);
    EXPECT_EQ(items[3].text, u"..."_s);
    EXPECT_EQ(items[4].text, u"·"_s);
}

TEST(LocalOcrService, ABandOfOrnamentIsNoText) {
    for (const char* ornament :
         {"5525252525252525252525252525", "525252525252525 PGG", "G5L5PG5L5PG5L5PG5L5PG5L5PG5L5P"})
        EXPECT_TRUE(isOrnament(QString::fromUtf8(ornament))) << ornament;
    for (const char* text :
         {"I: =================================", "哈哈哈哈哈哈哈哈", "0x5252 0x5253", "2020202020",
          "ababab and more words after it", "第一章 1212"})
        EXPECT_FALSE(isOrnament(QString::fromUtf8(text))) << text;
}

}  // namespace
}  // namespace moye
