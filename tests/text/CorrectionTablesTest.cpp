/*
 * Checks the set of table files in one data folder: creating, choosing, editing and saving them,
 * and which table is current afterwards. Creating or choosing a table and saving an edit make that
 * table current, while an operation that throws leaves the earlier one in place. The tests compare
 * raw bytes on disk, because an edited file must keep its encoding and its kind of line break.
 */
#include "text/CorrectionTables.h"

#include "platform/Error.h"
#include "support/Gb18030.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

class CorrectionTablesTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Members are initialised in the order of declaration: the scratch folder must exist before
    // the data folder is made in it, and tables needs the finished path with its trailing slash.
    QString folder = dir.mkdir("data") + u'/';
    CorrectionTables tables{folder};
};

TEST_F(CorrectionTablesTest, ANewTableHoldsTheSampleLineAndBecomesCurrent) {
    const CorrectionTables::Created created = tables.create(u"abc"_s);
    EXPECT_EQ(created.fileName, u"abc.txt"_s);
    EXPECT_TRUE(created.isNew);
    // A new file is UTF-8 without a mark and ends its line with CR LF.
    EXPECT_EQ(dir.read("data/abc.txt"), u"错字=正确字\r\n"_s.toUtf8());
    ASSERT_EQ(tables.current().size(), 1);
    EXPECT_EQ(tables.current()[0].name, u"错字"_s);
    EXPECT_EQ(tables.tableFiles(), QStringList{u"abc.txt"_s});
}

TEST_F(CorrectionTablesTest, AnExistingTableIsChosenNeverOverwritten) {
    dir.write("data/常用.txt", test::gb18030(u"己=已\r\n"_s));
    const CorrectionTables::Created created = tables.create(u"常用"_s);
    EXPECT_FALSE(created.isNew);
    EXPECT_EQ(dir.read("data/常用.txt"), test::gb18030(u"己=已\r\n"_s));
    ASSERT_EQ(tables.current().size(), 1);
    EXPECT_EQ(tables.current()[0].value, u"已"_s);
}

TEST_F(CorrectionTablesTest, NamesThatLeaveTheDataFolderAreRefused) {
    // Covers parent and sub folders with both kinds of slash, control characters, a text direction
    // override and names that start with a dot. A dot further inside a name is accepted, as the
    // check after the loop shows.
    for (const QString& name :
         {u"../outside"_s, u"sub/inner"_s, u"..\\outside"_s, u".."_s, u"两\n行"_s, u"tab\there"_s,
          u"bell\a"_s, u"del\x7f"_s, u"右\u202e向"_s, u".hidden"_s, u"."_s}) {
        EXPECT_TRUE(CorrectionTables::refusedName(name).has_value()) << name.toStdString();
        EXPECT_THROW(tables.create(name), Error) << name.toStdString();
    }
    EXPECT_FALSE(CorrectionTables::refusedName(u"常用 表.v2"_s).has_value());
    EXPECT_FALSE(dir.exists("outside.txt"));
    EXPECT_TRUE(tables.tableFiles().isEmpty());
}

TEST_F(CorrectionTablesTest, AnEditedTableIsWrittenBackInTheFormItCameIn) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The UTF-16 bytes carry an explicit length of 8, since they contain zeros that would
    // otherwise end the literal early.
    const QList<Case> cases = {
        {"gbk, CR LF", test::gb18030(u"己=已\r\n戍=戌\r\n"_s)},
        {"utf-8 with mark, LF, no final break", "\xEF\xBB\xBF" + u"己=已\n=\n无等号"_s.toUtf8()},
        {"utf-16le with mark, CR", "\xFF\xFE" + QByteArray("a\0=\0b\0\r\0", 8)},
        {"empty lines kept", u"a=b\r\n\r\n"_s.toUtf8()},
    };
    for (const Case& c : cases) {
        dir.write("data/t.txt", c.bytes);
        const QString text = tables.openForEditing(u"t.txt"_s);
        EXPECT_FALSE(text.contains(u'\r')) << c.what;
        tables.saveEdited(u"t.txt"_s, text);
        EXPECT_EQ(dir.read("data/t.txt"), c.bytes) << c.what;
    }
    // An edit keeps the encoding: the GBK table stays GBK.
    dir.write("data/t.txt", test::gb18030(u"己=已\r\n"_s));
    // The opened text comes without its final break, so the added line brings its own in front;
    // saving puts CR LF between the lines and at the end again.
    tables.saveEdited(u"t.txt"_s, tables.openForEditing(u"t.txt"_s) + u"\n戍=戌"_s);
    EXPECT_EQ(dir.read("data/t.txt"), test::gb18030(u"己=已\r\n戍=戌\r\n"_s));
    ASSERT_EQ(tables.current().size(), 2);
    EXPECT_EQ(tables.current()[1].name, u"戍"_s);
}

TEST_F(CorrectionTablesTest, AFailedReadOrWriteLeavesTheCurrentTable) {
    dir.write("data/a.txt", "a=b\r\n");
    tables.choose(u"a.txt"_s);
    EXPECT_THROW(tables.choose(u"gone.txt"_s), Error);
    EXPECT_THROW(tables.openForEditing(u"gone.txt"_s), Error);
    // The folder "no" does not exist, so the write itself fails, and x=y must not become current.
    EXPECT_THROW(tables.saveEdited(u"no/folder.txt"_s, u"x=y"_s), Error);
    ASSERT_EQ(tables.current().size(), 1);
    EXPECT_EQ(tables.current()[0].value, u"b"_s);
}

}  // namespace
}  // namespace moye
