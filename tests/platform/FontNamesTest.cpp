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

}  // namespace
}  // namespace moye
