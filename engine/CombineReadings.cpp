#include "engine/CombineReadings.h"

#include "engine/HanScript.h"

#include <QList>
#include <algorithm>
#include <vector>

namespace moye {
namespace {

Reading withoutSpaces(const Reading& r) {
    Reading out;
    for (const ReadChar& c : r)
        if (!QChar::isSpace(c.c))
            out << c;
    return out;
}

Reading sure(const QString& s) {
    Reading out;
    for (char32_t c : s.toUcs4())
        out << ReadChar{c, 1.0f};
    return out;
}

// PP-OCR's character is in doubt below this probability; Tesseract's reading of the
// place then wins when Tesseract is at least kTesseractSurer of it (on softened scans
// PP-OCR is often unsure of characters it reads right, where Tesseract errs surely).
constexpr float kPaddleDoubt = 0.5f;
constexpr float kTesseractSurer = 0.9f;
// A character PP-OCR cannot give wins over PP-OCR's own unless PP-OCR was this sure of its
// reading and Tesseract less sure than kSure of its one (a misreading then, not a gap
// in PP-OCR's list).
constexpr float kPaddleSure = 0.98f;
constexpr float kSure = 0.95f;
// A character only Tesseract saw is taken from this confidence on.
constexpr float kTesseractAlone = 0.5f;

// Full-width and half-width forms of a mark are one mark here (Tesseract often reads
// "，" as ","), so the alignment lines the marks up.
char32_t folded(char32_t c) {
    return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFEE0 : c;
}

}  // namespace

QString combineReadings(const QString& paddle, const QString& tesseract,
                        const std::function<bool(char32_t)>& paddleKnows) {
    return combineReadings(sure(paddle), sure(tesseract), paddleKnows);
}

QString combineReadings(const Reading& paddle, const Reading& tesseract,
                        const std::function<bool(char32_t)>& paddleKnows) {
    const Reading p = withoutSpaces(paddle), t = withoutSpaces(tesseract);
    const size_t n = size_t(p.size()), m = size_t(t.size());
    // The same character, or its simplified and traditional forms: the two line up.
    auto same = [&](size_t i, size_t j) {
        const char32_t a = folded(p[qsizetype(i)].c), b = folded(t[qsizetype(j)].c);
        return a == b || traditionalForm(a) == traditionalForm(b);
    };
    // A mark read in the place of a character is no substitution: it costs as much as a
    // character dropped and one added, so marks line up with marks.
    auto cost = [&](size_t i, size_t j) {
        if (same(i, j))
            return 0;
        return isHan(p[qsizetype(i)].c) == isHan(t[qsizetype(j)].c) ? 1 : 2;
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
            at(i, j) = std::min(
                {at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost(i - 1, j - 1)});

    QList<char32_t> out;
    size_t i = n, j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && cost(i - 1, j - 1) < 2 &&
            at(i, j) == at(i - 1, j - 1) + cost(i - 1, j - 1)) {
            const ReadChar a = p[i - 1], b = t[j - 1];
            const bool simplifiedForTraditional =
                hanForm(a.c) == HanForm::Simplified && hanForm(b.c) == HanForm::Traditional;
            const bool tesseractWins =
                folded(a.c) != folded(b.c) &&
                (simplifiedForTraditional ||
                 (!same(i - 1, j - 1) && isHan(b.c) &&
                  ((!paddleKnows(b.c) && (a.confidence < kPaddleSure || b.confidence >= kSure)) ||
                   (b.confidence >= kTesseractSurer &&
                    (a.confidence < kPaddleDoubt ||
                     (a.confidence < kPaddleSure && a.alternatives.contains(b.c)))))));
            out << (tesseractWins ? b.c : a.c);
            --i;
            --j;
        } else if (j > 0 && at(i, j) == at(i, j - 1) + 1) {
            // PP-OCR gave no character here; Latin would be noise.
            if (t[j - 1].c >= 0x2E80 && t[j - 1].confidence >= kTesseractAlone)
                out << t[j - 1].c;
            --j;
        } else {
            out << p[i - 1].c;
            --i;
        }
    }
    std::reverse(out.begin(), out.end());
    return QString::fromUcs4(out.constData(), out.size());
}

}  // namespace moye
