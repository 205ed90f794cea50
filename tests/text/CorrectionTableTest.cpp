#include "text/CorrectionTable.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QStringEncoder>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(CorrectionTable, NameBeforeTheFirstEqualsValueAfterIt) {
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
    QStringEncoder gbk("GB18030");
    dir.write("常用.txt", QByteArray(gbk(u"己=已\r\n戍=戌\r\n"_s)));
    const CorrectionTable table = loadCorrectionTable(dir.path("常用.txt"));
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table[1].name, u"戍"_s);
    EXPECT_EQ(table[1].value, u"戌"_s);
}

}  // namespace
}  // namespace moye
