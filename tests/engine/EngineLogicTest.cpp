#include "engine/PageLayout.h"
#include "engine/TestPages.h"
#include "engine/TextCleanup.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace moye
