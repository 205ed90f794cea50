#include "platform/FontNames.h"

#include <gtest/gtest.h>
#include <QFontDatabase>
#include <QFontInfo>

namespace moye {
namespace {

TEST(FontNames, EveryChineseFontNameShowsAFaceWithChineseGlyphs) {
    mapChineseFontNames();
    const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    ASSERT_FALSE(cjk.isEmpty()) << "no CJK font installed (fonts-wqy-microhei)";
    for (const QString& name : chineseFontNames()) {
        const QString shown = QFontInfo(QFont(name)).family();
        EXPECT_TRUE(cjk.contains(shown)) << name.toStdString() << " -> " << shown.toStdString();
    }
}

// 楷体 is a Kai face where one is installed (fonts-arphic-ukai), not the Ming of 宋体.
TEST(FontNames, KaiTiShowsAKaiFace) {
    mapChineseFontNames();
    if (!QFontDatabase::families().contains(QStringLiteral("AR PL UKai CN")))
        GTEST_SKIP() << "no Kai face installed (fonts-arphic-ukai)";
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("楷体"))).family(), QStringLiteral("AR PL UKai CN"));
    EXPECT_NE(QFontInfo(QFont(QStringLiteral("宋体"))).family(), QStringLiteral("AR PL UKai CN"));
}

}  // namespace
}  // namespace moye
