#include "engine/CombineReadings.h"

#include "engine/HanScript.h"

#include <QList>
#include <algorithm>
#include <vector>

namespace moye {
namespace {

QList<char32_t> withoutSpaces(const QString& s) {
    QList<char32_t> out;
    for (char32_t c : s.toUcs4())
        if (!QChar::isSpace(c))
            out << c;
    return out;
}

// Full-width and half-width forms of a mark are one mark here (Tesseract often reads
// "，" as ","), so the alignment lines the marks up.
char32_t folded(char32_t c) {
    return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFEE0 : c;
}

}  // namespace

QString combineReadings(const QString& paddle, const QString& tesseract,
                        const std::function<bool(char32_t)>& paddleKnows) {
    const QList<char32_t> p = withoutSpaces(paddle), t = withoutSpaces(tesseract);
    const size_t n = size_t(p.size()), m = size_t(t.size());
    auto same = [&](size_t i, size_t j) {
        return folded(p[qsizetype(i)]) == folded(t[qsizetype(j)]);
    };
    // Edit distance table; the walk back from its end gives the alignment.
    std::vector<int> d((n + 1) * (m + 1));
    auto at = [&](size_t i, size_t j) -> int& { return d[i * (m + 1) + j]; };
    for (size_t i = 0; i <= n; ++i)
        at(i, 0) = int(i);
    for (size_t j = 0; j <= m; ++j)
        at(0, j) = int(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1,
                                 at(i - 1, j - 1) + (same(i - 1, j - 1) ? 0 : 1)});

    QList<char32_t> out;
    size_t i = n, j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && at(i, j) == at(i - 1, j - 1) + (same(i - 1, j - 1) ? 0 : 1)) {
            const char32_t a = p[i - 1], b = t[j - 1];
            const bool tesseractWins =
                !same(i - 1, j - 1) && (!paddleKnows(b) || (hanForm(a) == HanForm::Simplified &&
                                                            hanForm(b) == HanForm::Traditional));
            out << (tesseractWins ? b : a);
            --i;
            --j;
        } else if (j > 0 && at(i, j) == at(i, j - 1) + 1) {
            if (t[j - 1] >= 0x2E80)  // PP-OCR gave no character here; Latin would be noise
                out << t[j - 1];
            --j;
        } else {
            out << p[i - 1];
            --i;
        }
    }
    std::reverse(out.begin(), out.end());
    return QString::fromUcs4(out.constData(), out.size());
}

}  // namespace moye
