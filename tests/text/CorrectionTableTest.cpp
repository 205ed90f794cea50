/*
 * Checks how a table of name=value lines is parsed, loaded from a file, applied to a text and
 * searched backwards from a corrected word to the wrong one. The table is an ordered list:
 * applying it runs the entries one after another, and restoring a word takes the first entry that
 * fits. Entries with an empty name stay in the list but neither change nor restore anything.
 */
#include "text/CorrectionTable.h"

#include "support/Gb18030.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(CorrectionTable, NameBeforeTheFirstEqualsValueAfterIt) {
    // Nameless lines keep their place in the table, so four lines give four entries and an index
    // matches its line.
    const CorrectionTable table = parseCorrectionTable(u"错字=正确字\nx=y=z\n无等号\r\n=空名"_s);
    ASSERT_EQ(table.size(), 4);
    EXPECT_EQ(table[0].name, u"错字"_s);
    EXPECT_EQ(table[0].value, u"正确字"_s);
    EXPECT_EQ(table[1].name, u"x"_s);
    EXPECT_EQ(table[1].value, u"y=z"_s);
    EXPECT_TRUE(table[2].name.isEmpty());  // a line without "=" changes nothing
    EXPECT_TRUE(table[3].name.isEmpty());
}

TEST(CorrectionTable, ReadsTablesWrittenInGbkByTheWindowsVersion) {
    test::TempDir dir;
    dir.write("常用.txt", test::gb18030(u"己=已\r\n戍=戌\r\n"_s));
    const CorrectionTable table = loadCorrectionTable(dir.path("常用.txt"));
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table[1].name, u"戍"_s);
    EXPECT_EQ(table[1].value, u"戌"_s);
}

TEST(CorrectionTable, EntriesApplyInTableOrderEachOnThePreviousResult) {
    struct Case {
        const char* what;
        QString table;
        QString text;
        QString expected;
    };
    // In the chained case A=B turns AB into BB, then B=C turns that into CC. In the overlap case
    // the first two letters of aaa become b and the third stays, giving ba.
    const QList<Case> cases = {
        {"chained", u"A=B\nB=C"_s, u"AB"_s, u"CC"_s},
        {"value with =", u"x=y=z"_s, u"axb"_s, u"ay=zb"_s},
        {"line without =", u"无等号\n=值"_s, u"无等号 值"_s, u"无等号 值"_s},
        {"sample line", u"错字=正确字"_s, u"错字\n一个错字"_s, u"正确字\n一个正确字"_s},
        {"case sensitive", u"a=b"_s, u"Aa"_s, u"Ab"_s},
        {"no overlaps, left to right", u"aa=b"_s, u"aaa"_s, u"ba"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyCorrectionTable(parseCorrectionTable(c.table), c.text), c.expected)
            << c.what;
}

TEST(CorrectionTable, RestoringLooksUpTheFirstEntryWhoseValueIsTheWord) {
    const CorrectionTable table = parseCorrectionTable(u"=已\n己=已\n巳=已\n戍=戌"_s);
    EXPECT_EQ(restoredWord(table, u"已"_s), u"己"_s);  // the empty name restores nothing
    EXPECT_EQ(restoredWord(table, u"戌"_s), u"戍"_s);
    EXPECT_EQ(restoredWord(table, u"已经"_s), std::nullopt);
    EXPECT_EQ(restoredWord(table, QString()), std::nullopt);
}

// Prose without spaces: the replaced word under the pointer, the longest that covers it.
TEST(CorrectionTable, TheCorrectedWordUnderThePointerIsFoundInProse) {
    // 正确 is itself a value and also the start of 正确字, so position 5 is covered by two entries and
    // shows which one wins.
    const CorrectionTable table =
        parseCorrectionTable(u"=经\n己=已\n未=末\n错字=正确字\n正确=对"_s);
    const QString text = u"他已经看完正确字了，末尾"_s;
    const struct {
        qsizetype at;
        qsizetype start, length;
        QString wrong;
    } found[] = {
        {1, 1, 1, u"己"_s},    // 已
        {5, 5, 3, u"错字"_s},  // 正 of 正确字: the longer value wins over 正确
        {7, 5, 3, u"错字"_s},  // 字
        {10, 10, 1, u"未"_s},  // 末
    };
    for (const auto& f : found) {
        const auto span = correctedWordAt(table, text, f.at);
        // Stops here when no word is found, since the lines below read through the optional.
        ASSERT_TRUE(span) << f.at;
        EXPECT_EQ(span->start, f.start) << f.at;
        EXPECT_EQ(span->length, f.length) << f.at;
        EXPECT_EQ(span->wrong, f.wrong) << f.at;
    }
    for (const qsizetype at : {0, 2, 8, 11, 12, -1})  // 他, 经 (empty name), 了, 尾, past the end
        EXPECT_FALSE(correctedWordAt(table, text, at)) << at;
}

}  // namespace
}  // namespace moye
