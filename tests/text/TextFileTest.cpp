#include "text/TextFile.h"

#include "platform/Error.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QStringEncoder>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

QByteArray gb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

TEST(TextFile, ByteOrderMarkDecidesAndIsWrittenBack) {
    const QString text = u"错字=正确字\r\n"_s;
    for (TextEncoding encoding :
         {TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom, TextEncoding::Utf16BeBom}) {
        const QByteArray bytes = encodeText(text, encoding);
        const DecodedText decoded = decodeText(bytes);
        EXPECT_EQ(decoded.text, text);
        EXPECT_EQ(decoded.encoding, encoding);
        EXPECT_EQ(encodeText(decoded.text, decoded.encoding), bytes);
    }
}

TEST(TextFile, WithoutMarkUtf8ElseGb18030AndWrittenBackAsUtf8) {
    const DecodedText utf8 = decodeText(u"已=己"_s.toUtf8());
    EXPECT_EQ(utf8.text, u"已=己"_s);
    EXPECT_EQ(utf8.encoding, TextEncoding::Utf8);

    const DecodedText gbk = decodeText(gb18030(u"繁體=繁体\r\n"_s));  // made by the Windows version
    EXPECT_EQ(gbk.text, u"繁體=繁体\r\n"_s);
    EXPECT_EQ(encodeText(gbk.text, gbk.encoding), u"繁體=繁体\r\n"_s.toUtf8());
}

TEST(TextFile, LinesEndAtCrLfLfOrCr) {
    EXPECT_EQ(splitLines(u"a\r\nb\nc\rd"_s), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines(u"a\r\n\r\nb\r\n"_s), (QStringList{"a", "", "b"}));
    EXPECT_EQ(splitLines(u""_s), QStringList{});
}

TEST(TextFile, FailuresCarryTheSystemTextAndLeaveNoHalfFile) {
    test::TempDir dir;
    EXPECT_THROW(readTextFile(dir.path("missing.txt")), Error);
    try {
        writeFileAtomic(dir.path("no/such/folder/set.dat"), "count=1\r\n");
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    writeFileAtomic(dir.path("set.dat"), "count=1\r\n");
    EXPECT_EQ(dir.read("set.dat"), "count=1\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"set.dat"});  // no temp left
}

}  // namespace
}  // namespace moye
