/*
 * Covers the parts behind setting column markers by hand or by detection. Marker lists are edited
 * in place, while detection first turns a picture into a count of dark pixels per pixel column and
 * then searches those counts for a start and an interval. The remaining tests deal with dimming
 * the picture, finding what lies under the pointer, panning, and taking column labels off
 * recognised lines. Pictures are painted in memory, so no image files are needed.
 */
#include "vertical/ColumnDetection.h"
#include "vertical/ColumnLabels.h"
#include "vertical/ColumnMarkers.h"
#include "vertical/MarkerEditor.h"
#include "vertical/Selection.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

namespace moye {
namespace {

TEST(MarkerList, AddingRemovingAndDeleting) {
    struct Case {
        const char* what;
        QList<qint32> before;
        int start, interval, span;
        QList<qint32> after;
    };
    // The new marker is the last one plus the interval. In {0, 100, 180} that is 230, outside the
    // span of 200, so 199 is used. If 199 is taken the position goes down by 2 until one is free,
    // and the marker is inserted in order: 197 lands before 199.
    const QList<Case> cases = {
        {"empty list: start and one interval", {}, 0, 32, 500, {0, 32}},
        {"one interval right of the last", {0, 32}, 0, 32, 500, {0, 32, 64}},
        {"beyond the span: span - 1", {0, 100, 180}, 0, 50, 200, {0, 100, 180, 199}},
        {"at the span: span - 1", {0, 100}, 0, 100, 200, {0, 100, 199}},
        {"span - 1 taken: down in steps of 2", {0, 100, 199}, 0, 50, 200, {0, 100, 197, 199}},
        {"both taken", {0, 197, 199}, 0, 50, 200, {0, 195, 197, 199}},
    };
    for (const Case& c : cases) {
        QList<qint32> markers = c.before;
        addMarker(markers, c.start, c.interval, c.span);
        EXPECT_EQ(markers, c.after) << c.what;
    }

    // 1000 / 5 = 200: a list of 200 may grow, one of 201 not.
    EXPECT_FALSE(tooManyMarkers(QList<qint32>(200, 0), 1000));
    // The markers are all 0 here: only the length of the list counts, not the positions.
    EXPECT_TRUE(tooManyMarkers(QList<qint32>(201, 0), 1000));

    // The last marker is compared with all earlier ones, not just its neighbour: the two 5s have a
    // 9 between them.
    EXPECT_TRUE(lastMarkerIsDuplicate({5, 9, 5}));
    EXPECT_FALSE(lastMarkerIsDuplicate({5, 9, 7}));
    EXPECT_FALSE(lastMarkerIsDuplicate({5}));

    QList<qint32> three = {0, 100, 200};
    removeLastMarker(three);
    EXPECT_EQ(three, (QList<qint32>{0, 100}));
    removeLastMarker(three);
    EXPECT_TRUE(three.isEmpty());  // a single column needs two markers

    QList<qint32> four = {0, 100, 200, 300};
    // Deletes by index, not by position. An index past the end must leave the list as it is.
    deleteMarker(four, 1);
    EXPECT_EQ(four, (QList<qint32>{0, 200, 300}));
    deleteMarker(four, 7);  // armed for a list that has since changed
    EXPECT_EQ(four, (QList<qint32>{0, 200, 300}));

    // Captions number the markers from the right, starting at 0: count - 1 - index, so 4 - 1 - 3 =
    // 0 and 4 - 1 - 0 = 3.
    EXPECT_EQ(deleteMarkerCaption(4, 3), QStringLiteral("删除0号标线"));
    EXPECT_EQ(deleteMarkerCaption(4, 0), QStringLiteral("删除3号标线"));
}

// A white page with black columns `width` wide every `pitch` pixels from `first`.
QImage columnsPage(int first, int width, int pitch, QSize size, QImage::Format format) {
    // Painted in 32 bits and converted afterwards, because QPainter cannot paint on an indexed
    // image.
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // The pitch must be above 0 or the loop would not end. A first column beyond the width leaves
    // the page white.
    for (int x = first; x < size.width(); x += pitch)
        painter.fillRect(x, 0, width, size.height(), Qt::black);
    // Painting has to be finished before the picture is converted and handed out.
    painter.end();
    return page.convertToFormat(format);
}

TEST(ColumnDetection, FindsStartAndIntervalOfRegularColumns) {
    // The same page in four pixel layouts must give the same numbers, so counting may not assume
    // four bytes per pixel.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888,
                                        QImage::Format_Indexed8, QImage::Format_RGB16}) {
        const QImage page = columnsPage(20, 30, 40, {500, 400}, format);
        const ColumnDetection found = detectColumns(darkPixelCounts(page, 170), 0);
        EXPECT_EQ(found.start, 23) << format;  // 20 + 13 - 10
        // One less than the painted pitch of 40. This pins what the detector returns, not the
        // geometry of the page.
        EXPECT_EQ(found.interval, 39) << format;
        EXPECT_EQ(found.passes, 1);
        EXPECT_TRUE(found.found);
        EXPECT_TRUE(found.positive);
    }
}

TEST(ColumnDetection, AWhitePageAndAThresholdOfZero) {
    // The first column would start at 1000 on a page 300 wide, so nothing is painted.
    const QImage white = columnsPage(1000, 0, 1, {300, 200}, QImage::Format_RGB32);
    const ColumnDetection none = detectColumns(darkPixelCounts(white, 170), 0);
    // With nothing to find and no old interval, the search gives up after six passes.
    EXPECT_EQ(none.passes, 6);
    EXPECT_FALSE(none.found);
    EXPECT_FALSE(none.start);
    EXPECT_FALSE(none.interval);

    // The field's old interval decides when no pass writes one.
    const ColumnDetection old = detectColumns(darkPixelCounts(white, 170), 30);
    EXPECT_EQ(old.passes, 1);
    // found can be true while no interval was written, so a caller has to test the interval itself
    // before using it.
    EXPECT_TRUE(old.found);
    EXPECT_FALSE(old.interval);

    const QImage page = columnsPage(20, 30, 40, {500, 400}, QImage::Format_RGB32);
    const QList<int> counts = darkPixelCounts(page, 0);
    // One entry for each of the 500 pixel columns, all zero: the list keeps its length even when
    // nothing is dark.
    EXPECT_EQ(counts, QList<int>(500, 0));  // no grey value is below 0
    EXPECT_FALSE(detectColumns(counts, 0).interval);
}

TEST(ColumnDetection, GreyIsRoundedHalvesToEvenAndAGreyOfTIsNotDark) {
    struct Case {
        QRgb pixel;
        int threshold;
        bool dark;
    };
    // Dark means a grey strictly below the threshold. Red weighs 0.3 and blue 0.11, so 15 * 0.3 =
    // 4.5 rounds to 4 and is dark at 5; rounding halves up would give 5 and fail. White, a grey of
    // 255, becomes dark only at 256.
    const QList<Case> cases = {
        {qRgb(100, 100, 100), 100, false},                             // a grey of exactly t
        {qRgb(100, 100, 100), 101, true},  {qRgb(5, 0, 0), 2, false},  // 1.5 goes to the even 2
        {qRgb(5, 0, 0), 3, true},          {qRgb(15, 0, 0), 5, true},  // 4.5 goes to the even 4
        {qRgb(0, 0, 50), 6, false},                                    // 5.5 goes to 6
        {qRgb(0, 0, 50), 7, true},         {qRgb(255, 255, 255), 255, false},
        {qRgb(255, 255, 255), 256, true},
    };
    for (const Case& c : cases) {
        QImage one(1, 1, QImage::Format_RGB32);
        one.setPixel(0, 0, c.pixel);
        // A picture of one pixel gives a single count, 1 if the pixel is dark and 0 if not.
        EXPECT_EQ(darkPixelCounts(one, c.threshold).constFirst() == 1, c.dark)
            << qRed(c.pixel) << " " << qBlue(c.pixel) << " " << c.threshold;
    }
}

TEST(DimmedImage, EveryColourChannelAtAQuarterTheFourthByteKept) {
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 130, 7, 200));
    picture.setPixel(1, 0, qRgba(3, 4, 8, 255));
    const QImage dimmed = buildDimmedImage(picture);
    // Each channel is divided by 4 and rounded down: 255 gives 63, 130 gives 32 and 7 gives 1. The
    // alpha of 200 is not scaled.
    EXPECT_EQ(dimmed.pixel(0, 0), qRgba(63, 32, 1, 200));
    EXPECT_EQ(dimmed.pixel(1, 0), qRgba(0, 1, 2, 255));

    // An 8-bit picture is dimmed in 32 bits, not three bytes of one-byte pixels.
    const QImage gif = columnsPage(2, 2, 6, {10, 3}, QImage::Format_Indexed8);
    const QImage dark = buildDimmedImage(gif);
    EXPECT_EQ(dark.depth(), 32);
    EXPECT_EQ(dark.pixel(0, 0), qRgb(63, 63, 63));
    EXPECT_EQ(dark.pixel(2, 2), qRgb(0, 0, 0));
}

TEST(Selection, HitTestsAndTheirTolerances) {
    // The edges are left 100, top 100, right 200 and bottom 180.
    const EdgeRect r{100, 100, 200, 180};
    struct Case {
        QPoint at;
        DragZone zone;
    };
    // An edge is caught up to 2 pixels away: x 98 hits the left one, 97 misses. Corners reach as
    // far both ways, and the edge zone starts 4 pixels from the corner, so (100, 103) belongs to
    // neither and counts as inside.
    const QList<Case> cases = {
        {{100, 100}, DragZone::TopLeft},     {{100, 103}, DragZone::Inside},
        {{100, 104}, DragZone::LeftEdge},    {{98, 150}, DragZone::LeftEdge},
        {{97, 150}, DragZone::Outside},      {{202, 150}, DragZone::RightEdge},
        {{150, 102}, DragZone::TopEdge},     {{150, 178}, DragZone::BottomEdge},
        {{202, 182}, DragZone::BottomRight}, {{200, 98}, DragZone::TopRight},
        {{98, 180}, DragZone::BottomLeft},   {{150, 150}, DragZone::Inside},
        {{300, 300}, DragZone::Outside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitTestSelection(r, c.at), c.zone) << c.at.x() << "," << c.at.y();

    // The result is the marker's index, or -1 for none, with the same tolerance of 2 on both
    // sides.
    EXPECT_EQ(hitTestMarker({0, 50, 100}, 52), 1);
    EXPECT_EQ(hitTestMarker({0, 50, 100}, 53), -1);
    EXPECT_EQ(hitTestMarker({0, 50, 100}, 48), 1);
    EXPECT_EQ(hitTestMarker({}, 0), -1);

    // The picture follows the pointer while less than 20 pixels of margin show.
    EXPECT_EQ(panPosition(2, -10, 600, 1000), -8);
    // 2 + 20 = 22 is over the limit of 20, and -405 - 20 = -425 below is under -420. Such a move
    // is refused as a whole, not cut down to the limit.
    EXPECT_EQ(panPosition(2, 20, 600, 1000), std::nullopt);
    EXPECT_EQ(panPosition(-405, -20, 600, 1000), std::nullopt);  // 600 - 1000 - 20 = -420
    EXPECT_EQ(panPosition(-390, -10, 600, 1000), -400);
}

TEST(ColumnLabels, LabelsComeOffUntilOneIsNotANumber) {
    QStringList lines = {QStringLiteral("列3 甲乙"), QStringLiteral("列2 丙丁"),
                         QStringLiteral("列1 戊"), QStringLiteral("列没有空格"),
                         QStringLiteral("正文 列1")};
    // No value means that no line stopped the pass. A line with no space after 列, or one that does
    // not start with 列, is left alone without stopping it.
    EXPECT_EQ(stripColumnLabels(lines), std::nullopt);
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("甲乙"), QStringLiteral("丙丁"), QStringLiteral("戊"),
                           QStringLiteral("列没有空格"), QStringLiteral("正文 列1")}));

    QStringList stops = {QStringLiteral("列12 甲"), QStringLiteral("列表 乙"),
                         QStringLiteral("列3 丙")};
    // The result is the index of the line whose label is not a number. Lines before it stay
    // stripped and those after it are not touched, so 列3 keeps its label.
    EXPECT_EQ(stripColumnLabels(stops), 1);
    EXPECT_EQ(stops, (QStringList{QStringLiteral("甲"), QStringLiteral("列表 乙"),
                                  QStringLiteral("列3 丙")}));
    QStringList bare = {QStringLiteral("列 乙")};
    // An empty label counts as not a number too, so the very first line stops the pass.
    EXPECT_EQ(stripColumnLabels(bare), 0);
}

}  // namespace
}  // namespace moye
