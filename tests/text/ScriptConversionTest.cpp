#include "text/ScriptConversion.h"

#include "platform/Error.h"
#include "support/TempDir.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// Whether a library whose file name starts with `name` is mapped into this process.
bool mapped(const char* name) {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray("/").append(name));
}

// The libraries this program was linked to (its DT_NEEDED entries).
QList<QByteArray> linkedLibraries() {
    QList<QByteArray> out;
    const char* strings = nullptr;
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_STRTAB)
            strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
    for (const ElfW(Dyn)* d = _DYNAMIC; strings && d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_NEEDED)
            out << QByteArray(strings + d->d_un.d_val);
    return out;
}

TEST(ScriptConversion, OpenCcIsOpenedOnTheFirstConversionNotAtStart) {
    const QList<QByteArray> linked = linkedLibraries();
    ASSERT_FALSE(linked.isEmpty());
    for (const QByteArray& library : linked)
        EXPECT_FALSE(library.startsWith("libopencc")) << library.toStdString();
    ScriptConverter converter;
    EXPECT_EQ(converter.ToSimplifiedChinese(u"書"_s), u"书"_s);
    EXPECT_TRUE(mapped("libopencc"));
}

TEST(ScriptConversion, BothDirectionsKeepEveryLengthInUtf16Units) {
    ScriptConverter converter;
    struct Case {
        const char* what;
        bool toSimplified;
        QString source;
        QString expected;
    };
    const QList<Case> cases = {
        {"phrases", true, u"頭髮乾燥"_s, u"头发干燥"_s},
        {"phrases", false, u"头发干燥"_s, u"頭髮乾燥"_s},
        // The phrase would give 二𫫇英 (a character outside the BMP): character by character.
        {"phrase longer", true, u"二噁英"_s, u"二恶英"_s},
        // 团𪢮 would become 團圞, one unit shorter; 𪢮 has no counterpart of its length.
        {"phrase shorter", false, u"团𪢮"_s, u"團𪢮"_s},
        // Only the line whose length would change loses its phrases.
        {"lines apart", false, u"头发\n团𪢮\r\n书"_s, u"頭髮\n團𪢮\r\n書"_s},
        {"latin", true, u"OCR 2.0, ok?"_s, u"OCR 2.0, ok?"_s},
        {"latin", false, u"OCR 2.0, ok?"_s, u"OCR 2.0, ok?"_s},
        {"lone surrogate", false, u"书"_s + QChar(0xD800) + u"书"_s,
         u"書"_s + QChar(0xD800) + u"書"_s},
        {"empty", true, QString(), QString()},
    };
    for (const Case& c : cases) {
        const QString result = c.toSimplified ? converter.ToSimplifiedChinese(c.source)
                                              : converter.ToTraditionalChinese(c.source);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(result.size(), c.source.size()) << c.what;
    }
}

TEST(ScriptConversion, MissingDictionariesAreAnErrorNamingTheFolder) {
    test::TempDir dir;
    ScriptConverter converter(dir.mkdir("opencc"));
    try {
        converter.ToSimplifiedChinese(u"頭髮"_s);
        FAIL() << "converted without dictionaries";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(dir.path("opencc"))) << e.text().toStdString();
    }
    EXPECT_EQ(converter.ToSimplifiedChinese(QString()), QString());  // nothing to load
}

}  // namespace
}  // namespace moye
