/*
 * Checks the text form of the settings file: parse() takes the bytes in, value() and integer()
 * look names up, set() changes lines, and serialize() gives the bytes back with the untouched
 * lines in their old order.
 */
#include "app/SettingsFile.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(SettingsFile, NamesIgnoreCaseValueIsAfterTheFirstEqualsUnknownLinesStay) {
    SettingsFile file =
        SettingsFile::parse("COUNT=5\r\n[section]\r\nAPIKey=a=b\r\nx-unknown=1\r\n");
    // The line is spelled COUNT; after set() it carries the caller's spelling.
    EXPECT_EQ(file.integer("count"), 5);
    EXPECT_EQ(file.value("apikey"), "a=b");
    EXPECT_EQ(file.value("token"), std::nullopt);

    file.set("count", "6");         // replaced in place
    file.set("time", "123");        // appended
    file.set("APIKEY", QString());  // an empty value removes the line
    EXPECT_EQ(file.serialize(), "count=6\r\n[section]\r\nx-unknown=1\r\ntime=123\r\n");
}

TEST(SettingsFile, ByteOrderMarkIsKeptAndEveryLineEndsInCrLf) {
    const QByteArray bom = "\xEF\xBB\xBF";
    // The input has bare line feeds and no end on its last line; without one added there,
    // day_count would run into "date=2".
    SettingsFile file = SettingsFile::parse(bom + "count=1\ndate=2");
    file.set("day_count", "3");
    EXPECT_EQ(file.serialize(), bom + "count=1\r\ndate=2\r\nday_count=3\r\n");
}

TEST(SettingsFile, ValuesThatAreNotDecimalIntegersCountAsAbsent) {
    const SettingsFile file =
        SettingsFile::parse("count=12a\r\ndate=\r\ntime=0x10\r\nexpires=-5\r\nday_count=+7\r\n");
    EXPECT_EQ(file.integer("count"), std::nullopt);
    EXPECT_EQ(file.integer("date"), std::nullopt);
    EXPECT_EQ(file.integer("time"), std::nullopt);
    EXPECT_EQ(file.integer("expires"), -5);
    EXPECT_EQ(file.integer("day_count"), 7);
}

}  // namespace
}  // namespace moye
