#include "vertical/DetectedColumns.h"

#include <gtest/gtest.h>

namespace moye {
namespace {

// A column of text from x to x + width, from y 40 down to 440.
QRect column(int x, int width, int top = 40, int height = 400) {
    return {x, top, width, height};
}

TEST(DetectedColumns, OneMarkerInEveryGapAndTheMarginsLeftOut) {
    struct Case {
        const char* what;
        QList<QRect> boxes;
        int span;
        QList<qint32> expected;
    };
    const QList<Case> cases = {
        {"regular pitch, text in the middle of a wide page: margins of half a gap",
         {column(200, 30), column(240, 30), column(280, 30)},
         1000,
         {195, 235, 275, 315}},
        {"uneven pitch: each gap gets its own middle",
         {column(100, 30), column(140, 30), column(187, 32), column(240, 28)},
         600,
         {92, 135, 178, 229, 276}},
        {"the order of the boxes does not matter",
         {column(187, 32), column(100, 30), column(240, 28), column(140, 30)},
         600,
         {92, 135, 178, 229, 276}},
        {"a column split in two boxes at one x, one a pixel wider",
         {column(100, 30), column(140, 30, 40, 150), column(139, 32, 250, 190), column(180, 30)},
         600,
         {96, 134, 175, 214}},
        {"a horizontal title above the columns is left out",
         {QRect(90, 5, 130, 25), column(100, 30), column(140, 30), column(180, 30)},
         600,
         {95, 135, 175, 215}},
        {"a single character standing as a short column is kept",
         {column(100, 30), column(140, 30, 40, 30)},
         600,
         {95, 135, 175}},
        {"a single column: a quarter of its width each side", {column(100, 40)}, 600, {90, 150}},
        {"columns at the picture's edges: the outer markers stop at 0 and the span",
         {column(2, 30), column(42, 30), column(82, 30)},
         115,
         {0, 37, 77, 115}},
        {"no columns", {}, 600, {}},
        {"only horizontal lines: not a vertical page",
         {QRect(20, 20, 300, 24), QRect(20, 60, 280, 24)},
         600,
         {}},
        {"touching columns still get a marker between them",
         {column(100, 30), column(130, 30)},
         600,
         {93, 130, 167}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markersBetweenColumns(c.boxes, c.span), c.expected) << c.what;
}

TEST(DetectedColumns, EveryColumnLiesWhollyBetweenTwoMarkers) {
    // Pitches drifting by a pixel or two per column, as on a real scan.
    QList<QRect> boxes;
    int x = 37;
    for (int i = 0; i < 12; ++i) {
        boxes << column(x, 26 + i % 3);
        x += 26 + i % 3 + 9 + (i * 7) % 4;
    }
    const QList<qint32> markers = markersBetweenColumns(boxes, 800);
    ASSERT_EQ(markers.size(), 13);
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        EXPECT_LT(markers[i], boxes[i].left()) << i;
        EXPECT_GT(markers[i + 1], boxes[i].right()) << i;
    }
}

}  // namespace
}  // namespace moye
