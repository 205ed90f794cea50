#include "platform/NativeName.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QUrl>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(NativeName, BytesThatAreNotUtf8SurviveTheRoundTrip) {
    const QList<QByteArray> cases = {
        "plain.jpg",
        u"中文/图片.jpg"_s.toUtf8(),
        "\xB1\xED\xB8\xF1.png",                  // GBK of 表格
        "mixed-\xE4\xB8-cut\xFF\xFE",            // a UTF-8 character cut short, stray bytes
        "\xED\xA0\x80 is a surrogate in UTF-8",  // not valid UTF-8 either
    };
    for (const QByteArray& bytes : cases) {
        const QString text = decodeUtf8Lossless(bytes);
        EXPECT_EQ(encodeUtf8Lossless(text), bytes) << bytes.toHex().toStdString();
        EXPECT_EQ(nativePath(pathFromNative(bytes)), bytes);
    }
    EXPECT_EQ(decodeUtf8Lossless(u"中文"_s.toUtf8()), u"中文"_s);
    EXPECT_EQ(invalidUtf8Bytes("\xB1\xED\xB8\xF1"), 4);
    EXPECT_EQ(invalidUtf8Bytes(u"中文"_s.toUtf8()), 0);
    // Text that really holds such characters is not turned into bytes it never had.
    // (the low half of U+1F4A9 lies among the escapes).
    EXPECT_EQ(encodeUtf8Lossless(u"💩\xFF"_s.left(2)), u"💩"_s.toUtf8());
    EXPECT_EQ(encodeUtf8Lossless(decodeUtf8Lossless(u"💩"_s.toUtf8() + "\xFF")),
              u"💩"_s.toUtf8() + "\xFF");
}

TEST(NativeName, ADroppedFileKeepsTheBytesOfItsName) {
    test::TempDir dir;
    const QByteArray name = dir.path().toUtf8() + "\xBA\xEC.gif";
    FILE* file = std::fopen(name.constData(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const QUrl dropped(u"file://"_s + QString::fromLatin1(name.toPercentEncoding("/")));
    EXPECT_TRUE(isNativeFile(localPathOf(dropped)));
    EXPECT_FALSE(isNativeFile(dropped.toLocalFile()));  // what Qt makes of it
    QFile opened;
    EXPECT_EQ(openNativeForReading(opened, localPathOf(dropped)), QString());
}

}  // namespace
}  // namespace moye
