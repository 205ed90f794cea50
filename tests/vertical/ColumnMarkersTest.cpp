#include "vertical/ColumnMarkers.h"

#include <gtest/gtest.h>
#include <QImage>

namespace moye {
namespace {

TEST(ColumnMarkers, TheGridFromStartAndInterval) {
    struct Case {
        int start, interval, span;
        std::optional<QList<qint32>> expected;
    };
    const QList<Case> cases = {
        {0, 100, 310, QList<qint32>{0, 100, 200, 300}},
        {0, 100, 300, QList<qint32>{0, 100, 200, 300}},  // the last marker on the edge
        {25, 9, 60, QList<qint32>{25, 34, 43, 52}},
        {0, 8, 300, std::nullopt},  // too fine: the markers are left as they are
        {0, 0, 300, std::nullopt},
        {250, 100, 300, QList<qint32>{}},  // no whole column fits
        {400, 100, 300, QList<qint32>{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rebuildColumnMarkers(c.start, c.interval, c.span), c.expected)
            << c.start << " " << c.interval << " " << c.span;
}

int count(const QImage& image, QRect area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// Fuchsia text, smoothed against the white picture.
int fuchsia(const QImage& image, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 200 && c.blue() > 200 && c.green() < 180;
        }
    return n;
}

TEST(ColumnMarkers, DrawingLinesAndColumnNumbers) {
    QImage view(300, 200, QImage::Format_RGB32);
    view.fill(Qt::white);
    // Start line at 20, columns up to the edge at 300 (not drawn: outside the span).
    const QList<qint32> markers = {20, 120, 220, 300};
    EXPECT_EQ(drawColumnMarkers(view, markers, {0, 0, 200, 300}, false), 2);
    EXPECT_EQ(count(view, {19, 0, 2, 200}, qRgb(0, 0, 255)), 400);  // 2 pixels wide, full height
    const int red = count(view, {120, 0, 1, 200}, qRgb(255, 0, 0));
    EXPECT_GT(red, 60);
    EXPECT_LT(red, 200);  // dash-dot
    EXPECT_EQ(count(view, {299, 0, 1, 200}, qRgb(255, 0, 0)), 0);
    // The numbers count from the right: "3" right of marker 0, "2" right of marker 1.
    EXPECT_GT(fuchsia(view, {24, 4, 20, 20}), 5);
    EXPECT_GT(fuchsia(view, {124, 4, 20, 20}), 5);
    EXPECT_EQ(fuchsia(view, {224, 4, 20, 20}), 0);

    QImage solid(300, 200, QImage::Format_RGB32);
    solid.fill(Qt::white);
    EXPECT_EQ(drawColumnMarkers(solid, {0, 150, 250}, {0, 0, 200, 300}, true), 2);
    EXPECT_EQ(count(solid, {150, 0, 1, 200}, qRgb(255, 0, 0)), 200);
    EXPECT_EQ(count(solid, {0, 0, 2, 200}, qRgb(0, 0, 255)), 0);  // a start at the edge

    // In a selection the markers are offsets from its left edge and stay inside it.
    QImage partial(300, 200, QImage::Format_RGB32);
    partial.fill(Qt::white);
    EXPECT_EQ(drawColumnMarkers(partial, {0, 40, 80}, {100, 50, 150, 90}, true), 2);
    EXPECT_EQ(count(partial, {140, 0, 1, 200}, qRgb(255, 0, 0)), 100);
    EXPECT_EQ(count(partial, {140, 50, 1, 100}, qRgb(255, 0, 0)), 100);

    QImage untouched(50, 50, QImage::Format_RGB32);
    untouched.fill(Qt::white);
    EXPECT_EQ(drawColumnMarkers(untouched, {10}, {0, 0, 50, 50}, false), std::nullopt);
    EXPECT_EQ(drawColumnMarkers(untouched, {0, 60}, {0, 0, 50, 50}, false), std::nullopt);
    EXPECT_EQ(count(untouched, untouched.rect(), qRgb(255, 255, 255)), 2500);
}

TEST(ColumnMarkers, NumbersCountFromTheRightWithinTheSpan) {
    EXPECT_EQ(columnsWithin({60, 138, 216, 294}, 160), 1);
    EXPECT_EQ(columnsWithin({0, 100, 200, 300}, 300), 3);  // a marker on the edge
    EXPECT_EQ(columnsWithin({60}, 160), 0);

    // A grid laid over the whole picture, drawn in a rectangle 160 wide that holds one
    // of its columns: that column is 1, as if the grid ended there.
    const MarkerArea area{10, 0, 100, 160};
    const auto drawn = [&](const QList<qint32>& markers) {
        QImage view(200, 100, QImage::Format_RGB32);
        view.fill(Qt::white);
        EXPECT_EQ(drawColumnMarkers(view, markers, area, false), 1);
        return view;
    };
    EXPECT_EQ(drawn({60, 138, 216, 294, 372}), drawn({60, 138}));
}

}  // namespace
}  // namespace moye
