/*
 * Checks the view's arithmetic and wording without a window: rounding, zoom steps, oversize
 * limits, marker scaling and the status line. The same half-to-even rule and whole percentages run
 * through these tests, so a change in rounding can shift picture sizes and the shown zoom alike.
 */
#include "platform/Rounding.h"
#include "view/EdgeRect.h"
#include "view/StatusText.h"
#include "view/Zoom.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(81.25), 81);
    EXPECT_EQ(roundHalfEven(-1.5), -2);
}

TEST(Zoom, StepsSizesAndTheShrinkTable) {
    EXPECT_EQ(nextZoom(10, false), 10);  // the floor
    EXPECT_EQ(nextZoom(20, false), 10);
    EXPECT_EQ(nextZoom(300, true), 310);  // no ceiling
    EXPECT_EQ(zoomedSize({1000, 800}, 200), QSize(2000, 1600));

    struct Case {
        QSize size;
        OversizeSide side;
        int shrink;
        QSize shrunk;
    };
    // Sizes are oversize only above 4096, yet 4096 itself still maps to 90. The percentage falls
    // in tens until the longer side fits: 5000 at 90 % is 4500, too large, so 80 gives 4000.
    // Fractions round: 4097 × 0.9 = 3687.3 becomes 3687.
    const Case cases[] = {
        {{4096, 4096}, OversizeSide::None, 90, {3686, 3686}},
        {{4097, 100}, OversizeSide::Width, 90, {3687, 90}},
        {{100, 4097}, OversizeSide::Height, 90, {90, 3687}},
        {{5000, 3000}, OversizeSide::Width, 80, {4000, 2400}},
        {{4200, 100}, OversizeSide::Width, 90, {3780, 90}},
        {{9000, 9000}, OversizeSide::Both, 40, {3600, 3600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oversizeSide(c.size), c.side);
        EXPECT_EQ(shrinkPercent(c.size), c.shrink);
        EXPECT_EQ(zoomedSize(c.size, c.shrink), c.shrunk);
    }
    EXPECT_TRUE(oversizeWarning(OversizeSide::Width).startsWith(u"图片的宽大于4096像素"_s));
}

TEST(Zoom, BicubicResamplingGivesA32BitPictureOfTheAskedSize) {
    QImage source(40, 30, QImage::Format_RGB888);
    // One flat colour must survive interpolation unchanged, so the centre pixel can be compared
    // exactly.
    source.fill(QColor(200, 100, 50));
    const QImage zoomed = resizeBicubic(source, {60, 45});
    EXPECT_EQ(zoomed.size(), QSize(60, 45));
    EXPECT_EQ(zoomed.depth(), 32);
    EXPECT_EQ(zoomed.pixelColor(30, 20), QColor(200, 100, 50));
    // 250 × 1.5 is a whole 375, so this round trip loses nothing to rounding.
    EXPECT_EQ(scaleMarkers({0, 100, 250}, 150), (QList<qint32>{0, 150, 375}));
    EXPECT_EQ(unscaleMarkers({0, 150, 375}, 150), (QList<qint32>{0, 100, 250}));
}

TEST(StatusText, TheLineReportsListSizeDepthAndZoom) {
    QImage picture(800, 600, QImage::Format_RGB888);
    StatusInputs in;
    in.listCount = 3;
    in.picture = &picture;
    EXPECT_EQ(buildStatusText(in), u"图片数量3 图片信息：宽800 高600 pf24bit 缩放：100%"_s);

    in.pdfPageLimited = true;  // the shown zoom carries the size limit: Round(60 × 130 / 100)
    in.limitPercent = 60;
    in.zoomPercent = 130;
    EXPECT_TRUE(buildStatusText(in).endsWith(u"缩放：78%"_s));

    // Right and bottom lie just outside the selection, so its width is 200 − 10 = 190 and its
    // height 300 − 20 = 280.
    const EdgeRect selection{10, 20, 200, 300};
    in.selection = &selection;
    EXPECT_TRUE(
        buildStatusText(in).startsWith(u"图片数量3 局部图片信息：宽190 高280 原图片信息：宽800"_s));

    // A null picture replaces the size, depth and zoom by a fixed message, and a list count of 0
    // leaves the count out.
    const QImage none;
    EXPECT_EQ(buildStatusText({0, &none}), u"图片信息：没有加载图片"_s);

    EXPECT_EQ(pixelFormatName(QImage::Format_Indexed8), u"pf8bit"_s);
    EXPECT_EQ(pixelFormatName(QImage::Format_ARGB32), u"pf32bit"_s);
    EXPECT_EQ(pixelFormatName(QImage::Format_Mono), u"pf1bit"_s);
    EXPECT_EQ(pixelFormatName(QImage::Format_RGBA64), u"格式未知"_s);
}

}  // namespace
}  // namespace moye
