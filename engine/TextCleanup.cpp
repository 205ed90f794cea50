#include "engine/TextCleanup.h"

#include <QList>

namespace moye {
namespace {

bool isCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) ||  // radicals, punctuation, kana, CJK ideographs
           (c >= 0xAC00 && c <= 0xD7AF) ||  // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) ||  // vertical forms
           (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
           (c >= 0x20000 && c <= 0x3134F);  // extension ideographs
}

// CJK text also drops the space next to punctuation the engine reads in it as ASCII or
// general punctuation (? ! " ” …).
bool joinsCjk(char32_t c) {
    return isCjk(c) || (c < 128 && QChar(c).isPunct()) || (c >= 0x2000 && c <= 0x206F);
}

}  // namespace

QString removeSpacesBetweenCjk(const QString& text) {
    const QList<uint> cps = text.toUcs4();
    QList<uint> out;
    out.reserve(cps.size());
    for (qsizetype i = 0; i < cps.size(); ++i) {
        if (cps[i] == u' ') {
            qsizetype j = i;
            while (j < cps.size() && cps[j] == u' ')
                ++j;
            const bool between = !out.isEmpty() && j < cps.size();
            if (between) {
                const char32_t before = out.last();
                const char32_t after = cps[j];
                const bool drop =
                    (isCjk(before) && joinsCjk(after)) || (joinsCjk(before) && isCjk(after));
                if (drop) {
                    i = j - 1;
                    continue;
                }
            }
        }
        out << cps[i];
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

}  // namespace moye
