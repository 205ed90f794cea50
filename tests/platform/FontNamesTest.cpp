/*
 * Checks that the Chinese font names the program uses lead to installed faces.
 * mapChineseFontNames() has to run before a name is looked up; QFontInfo then tells which family
 * Qt really picked, where QFont would just repeat the name asked for. The results depend on the
 * fonts installed on the machine.
 */
#include "platform/FontNames.h"

#include <gtest/gtest.h>
#include <QFontDatabase>
#include <QFontInfo>

using namespace Qt::Literals::StringLiterals;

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
    // Guards against a mapping that sends both names to the Kai face, which the check above would
    // let pass.
    EXPECT_NE(QFontInfo(QFont(QStringLiteral("宋体"))).family(), QStringLiteral("AR PL UKai CN"));
}

TEST(FontNames, AResolvedNameIsTheFaceTheNameShows) {
    mapChineseFontNames();
    for (const QString& name : chineseFontNames()) {
        const QString resolved = resolvedFontFamily(name);
        EXPECT_TRUE(QFontDatabase::hasFamily(resolved)) << name.toStdString();
        // Asking for the resolved family directly must show the same face as asking for the
        // Chinese name through the substitutions.
        EXPECT_EQ(QFontInfo(QFont(resolved)).family(), QFontInfo(QFont(name)).family())
            << name.toStdString();
    }
    const QString installed = QFontDatabase::families().value(0);
    // An installed family resolves to itself, without a detour through substitutes.
    EXPECT_EQ(resolvedFontFamily(installed), installed);
    // Substitutes that are not installed are passed over; with none left the name stays.
    QFont::insertSubstitutions(u"NoSuchFace"_s, {u"NoSuchEither"_s, installed});
    EXPECT_EQ(resolvedFontFamily(u"NoSuchFace"_s), installed);
    EXPECT_EQ(resolvedFontFamily(u"NoSuchFaceAtAll"_s), u"NoSuchFaceAtAll"_s);
}

}  // namespace
}  // namespace moye
