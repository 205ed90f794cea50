/*
 * Checks how column markers are derived from the text boxes of a recognised page. Boxes are
 * filtered and merged into columns, then a marker is set in each gap and one outside each end;
 * optional ink counts can reveal a column that has no box. The expected positions are worked out
 * by hand from the helper boxes, and a further test checks the vertical range the columns cover.
 */
#include "vertical/DetectedColumns.h"

#include <gtest/gtest.h>

namespace moye {
namespace {

// A column of text from x to x + width, from y 40 down to 440.
QRect column(int x, int width, int top = 40, int height = 400) {
    // QRect's right() is the last pixel inside: 129 for x 100 and width 30. The gap sums in these
    // tests use the end just after it, 130.
    return {x, top, width, height};
}

TEST(DetectedColumns, OneMarkerInEveryGapAndTheMarginsLeftOut) {
    struct Case {
        const char* what;
        QList<QRect> boxes;
        int span;
        QList<qint32> expected;
    };
    // Traced for the uneven pitch: the gaps 130-140, 170-187 and 219-240 give 135, 178 and 229,
    // halves rounded down. The outer markers stand 8 away, at 100 - 8 = 92 and 268 + 8 = 276. For
    // the split column both boxes merge into 139-171, so its neighbours' gaps shrink to 9.
    // Touching columns have no gap to halve, so the margin is a quarter of the width: 30 / 4 = 7
    // gives 93 and 167.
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
    // Widths cycle through 26, 27 and 28 and gaps vary from 9 to 12. The first column covers 37 to
    // 62 and the second starts at 37 + 26 + 9 = 72. The last one ends well before the span of 800,
    // so no marker is clamped.
    int x = 37;
    for (int i = 0; i < 12; ++i) {
        boxes << column(x, 26 + i % 3);
        x += 26 + i % 3 + 9 + (i * 7) % 4;
    }
    const QList<qint32> markers = markersBetweenColumns(boxes, 800);
    // Twelve columns need thirteen markers. This has to stop the test on a mismatch, since the
    // loop reads markers[i + 1].
    ASSERT_EQ(markers.size(), 13);
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        EXPECT_LT(markers[i], boxes[i].left()) << i;
        EXPECT_GT(markers[i + 1], boxes[i].right()) << i;
    }
}

// Ink per pixel column over a span: `dark` dark pixels on each run [from, to).
QList<int> ink(int span, const QList<std::pair<int, int>>& runs, int dark = 40) {
    // One entry per pixel column. Runs must stay within the span, as the loop writes by index.
    QList<int> counts(span, 0);
    for (const auto& [from, to] : runs)
        for (int x = from; x < to; ++x)
            counts[x] = dark;
    return counts;
}

TEST(DetectedColumns, AColumnTheReadingMissedIsNotCutThrough) {
    // The reading returned the first and the third column; the second is still inked.
    const QList<QRect> boxes = {column(100, 30), column(180, 30)};
    // The ink from 140 to 170 counts as a column, so the gap of 50 splits into 130-140 and
    // 170-180, with markers at 135 and 175. Without ink its middle is 155 and the margins are 25,
    // giving 75 and 235.
    const QList<qint32> found =
        markersBetweenColumns(boxes, 600, ink(600, {{100, 130}, {140, 170}, {180, 210}}));
    EXPECT_EQ(found, (QList<qint32>{95, 135, 175, 215}));
    // Without the ink the gap gets one marker, through the missed column.
    EXPECT_EQ(markersBetweenColumns(boxes, 600), (QList<qint32>{75, 155, 235}));

    struct Case {
        const char* what;
        QList<int> ink;
    };
    // Ink that must not count as a column: too faint, too narrow (8 pixels where a third of 30 is
    // 10), or touching a known column. The result has to equal the one without ink.
    const QList<Case> notColumns = {
        {"specks of one dark pixel", ink(600, {{140, 170}}, 1)},
        {"a run narrower than a third of a column", ink(600, {{150, 158}})},
        {"ink hugging the found columns' edges", ink(600, {{130, 133}, {177, 180}})},
    };
    for (const Case& c : notColumns)
        EXPECT_EQ(markersBetweenColumns(boxes, 600, c.ink), (QList<qint32>{75, 155, 235}))
            << c.what;
}

TEST(DetectedColumns, TheRowsOfTheColumnsLeaveATitleOut) {
    // The range is the union of the columns, 60-360 and 50-250, with the end exclusive. With the
    // title alone there are no columns, and the range is 0 to 0.
    EXPECT_EQ(
        columnRows({QRect(90, 5, 130, 25), column(100, 30, 60, 300), column(140, 30, 50, 200)}),
        (std::pair<int, int>{50, 360}));
    EXPECT_EQ(columnRows({QRect(90, 5, 130, 25)}), (std::pair<int, int>{0, 0}));
}

}  // namespace
}  // namespace moye
