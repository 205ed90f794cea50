#include "engine/CombineReadings.h"

#include "engine/HanScript.h"
#include "engine/TextCleanup.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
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

// Two readings are of one place when their characters' centres lie no further apart than
// this many characters' widths (Tesseract's box of its character, or the line's mean
// pitch when wider): where the alignment pairs characters further apart it has slipped,
// and Tesseract's character there would stand where neither reader saw it. Tesseract's
// boxes stray by a character or two now and then (measured on a Ming page).
constexpr double kSamePlace = 2.0;
// Two readings of one character lie closer than this many of the line's pitches.
constexpr double kTwice = 0.5;

double centreOf(const ReadChar& c) {
    return (c.left + c.right) / 2.0;
}

// Full-width and half-width forms of a mark are one mark here (Tesseract often reads
// "，" as ","), so the alignment lines the marks up.
char32_t folded(char32_t c) {
    return halfWidthForm(c);
}

}  // namespace

QString combineReadings(const QString& paddle, const QString& tesseract,
                        const std::function<bool(char32_t)>& paddleKnows) {
    return combineReadings(sure(paddle), sure(tesseract), paddleKnows);
}

namespace {

// The same character, or its simplified and traditional forms: the two line up.
bool sameCharacter(char32_t a, char32_t b) {
    a = folded(a);
    b = folded(b);
    return a == b || traditionalForm(a) == traditionalForm(b);
}

// A mark read in the place of a character is no substitution: it costs as much as a
// character dropped and one added, so marks line up with marks.
int substitutionCost(char32_t a, char32_t b) {
    if (sameCharacter(a, b))
        return 0;
    return isHan(a) == isHan(b) ? 1 : 2;
}

enum class From { Both, Paddle, Tesseract, TesseractAlone };

// One place of the combined reading, with where its character came from.
struct Place {
    char32_t c;
    From from;
    float confidence;    // Tesseract's, for a character only it gave
    double centre = -1;  // where along the line its reader saw it; negative: not told
    // The characters of the two readings that stand here (-1: that reader gave none), and
    // whether Tesseract's was taken to be at this place of the line.
    qsizetype paddle = -1, tesseract = -1;
    bool samePlace = true;
};

// The two readings (without spaces) lined up by the least edits: each place holds both
// readings' characters, or one reader's alone.
struct Alignment {
    struct Step {
        qsizetype paddle = -1, tesseract = -1;  // -1: that reader gave nothing here
    };
    QList<Step> steps;
};

Alignment align(const Reading& p, const Reading& t) {
    const size_t n = size_t(p.size()), m = size_t(t.size());
    auto cost = [&](size_t i, size_t j) {
        return substitutionCost(p[qsizetype(i)].c, t[qsizetype(j)].c);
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
    Alignment out;
    size_t i = n, j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && cost(i - 1, j - 1) < 2 &&
            at(i, j) == at(i - 1, j - 1) + cost(i - 1, j - 1)) {
            out.steps.prepend({qsizetype(--i), qsizetype(--j)});
        } else if (j > 0 && at(i, j) == at(i, j - 1) + 1) {
            out.steps.prepend({-1, qsizetype(--j)});
        } else {
            out.steps.prepend({qsizetype(--i), -1});
        }
    }
    return out;
}

// PP-OCR's doubt lay between two forms of one character (為 and 爲, 裡 and 裏): it was
// sure of the character, its probability shared between the forms.
bool doubtOfFormOnly(const ReadChar& a) {
    if (a.alternatives.isEmpty() || !isHan(a.c))
        return false;
    const char32_t other = a.alternatives.first();
    return other != a.c &&
           simplifiedForm(traditionalForm(other)) == simplifiedForm(traditionalForm(a.c));
}

// Whether Tesseract's character wins where the two readers gave different ones.
bool tesseractWins(const ReadChar& a, const ReadChar& b, bool samePlace,
                   const std::function<bool(char32_t)>& paddleKnows) {
    if (folded(a.c) == folded(b.c) || !samePlace)
        return false;
    if (hanForm(a.c) == HanForm::Simplified && hanForm(b.c) == HanForm::Traditional)
        return true;
    if (sameCharacter(a.c, b.c) || !isHan(b.c))
        return false;
    if (!paddleKnows(b.c))
        return (a.confidence < kPaddleSure && !doubtOfFormOnly(a)) || b.confidence >= kSure;
    return b.confidence >= kTesseractSurer &&
           (a.confidence < kPaddleDoubt ||
            (a.confidence < kPaddleSure && a.alternatives.contains(b.c)));
}

// The other bracket of a pair (「 and 」), 0 for any other character.
char32_t pairedBracket(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> pairs[] = {
        {U'「', U'」'}, {U'『', U'』'}, {U'【', U'】'}, {U'〔', U'〕'},
        {U'（', U'）'}, {U'《', U'》'}, {U'〈', U'〉'}};
    for (const auto& [open, close] : pairs) {
        if (c == open)
            return close;
        if (c == close)
            return open;
    }
    return 0;
}

// Tesseract reads a rule as a bracket: the edge of its cut-out (a table cell's, a box's),
// or a rule between two cells where PP-OCR read the gap as a space. A bracket it alone saw
// at either end of the line or in such a gap, with its pair nowhere in the line, is that
// rule.
bool ruleReadAsBracket(const QList<Place>& out, qsizetype k, const QList<char32_t>& spaceAfter) {
    const char32_t pair = pairedBracket(out[k].c);
    if (pair == 0 || std::ranges::any_of(out, [&](const Place& p) { return p.c == pair; }))
        return false;
    const bool inAReadGap = k > 0 && k + 1 < out.size() && out[k - 1].paddle >= 0 &&
                            out[k + 1].paddle == out[k - 1].paddle + 1 &&
                            spaceAfter.value(out[k - 1].paddle, 0) != 0;
    return k == 0 || k + 1 == out.size() || inAReadGap;
}

// Print never sets two pause marks side by side: one Tesseract alone saw beside another
// is the same mark read twice; so is a character beside the same one at its place. A
// Chinese character Tesseract alone put against a Latin letter or figure, with nothing
// Chinese on its other side (C五HAPTER, $全vim), or in a line PP-OCR read as Latin, is
// noise of its Chinese model over Latin print, unless PP-OCR cannot give that character
// (then its silence there says nothing). Returns the places of the characters Tesseract
// alone gave that stay.
QList<qsizetype> withoutStrayCharacters(QList<Place>& out, double pitch,
                                        const std::function<bool(char32_t)>& paddleKnows,
                                        const QList<char32_t>& spaceAfter) {
    auto pause = [](char32_t c) {
        c = folded(c);
        return c == ',' || c == '.' || c == ':' || c == ';' || c == U'、' || c == U'。';
    };
    auto markBeside = [&](qsizetype k) {
        return (k > 0 && pause(out[k - 1].c)) || (k + 1 < out.size() && pause(out[k + 1].c));
    };
    // The character beside it, read by PP-OCR at the same place: one character read twice
    // (a doubled character, 剛剛, stands at two places).
    auto readTwice = [&](qsizetype k) {
        auto twin = [&](qsizetype o) {
            return o >= 0 && o < out.size() && out[o].c == out[k].c && out[o].centre >= 0 &&
                   out[k].centre >= 0 && std::abs(out[o].centre - out[k].centre) < kTwice * pitch;
        };
        return twin(k - 1) || twin(k + 1);
    };
    auto latin = [&](qsizetype o) {
        return o >= 0 && o < out.size() && out[o].c < 0x80 && QChar::isLetterOrNumber(out[o].c);
    };
    auto han = [&](qsizetype o) { return o >= 0 && o < out.size() && isHan(out[o].c); };
    // PP-OCR read the line as Latin: letters, no Chinese.
    const auto paddles = [](const Place& p) { return p.from != From::TesseractAlone; };
    const bool latinLine =
        std::ranges::none_of(out, [&](const Place& p) { return paddles(p) && isHan(p.c); }) &&
        std::ranges::any_of(
            out, [&](const Place& p) { return paddles(p) && p.c < 0x80 && QChar::isLetter(p.c); });
    auto amidLatin = [&](qsizetype k) {
        return isHan(out[k].c) && paddleKnows(out[k].c) &&
               (latinLine || (latin(k - 1) && !han(k + 1)) || (latin(k + 1) && !han(k - 1)));
    };
    QList<qsizetype> alone;
    for (qsizetype k = out.size() - 1; k >= 0; --k) {
        if (out[k].from != From::TesseractAlone)
            continue;
        if ((pause(out[k].c) && markBeside(k)) || readTwice(k) || amidLatin(k) ||
            ruleReadAsBracket(out, k, spaceAfter)) {
            out.removeAt(k);
            // The places already kept lie after it: they move up one.
            for (qsizetype& kept : alone)
                --kept;
        } else {
            alone.prepend(k);
        }
    }
    return alone;
}

// With the number of printed characters known, only as many characters as PP-OCR left
// out are added: Chinese characters first (PP-OCR drops those it does not know, rarely a
// mark), then those between two characters both readers agree on (not half of a
// character Tesseract split in two), then the surer.
void keepRoomFor(QList<Place>& out, QList<qsizetype> alone, qsizetype room) {
    if (alone.size() <= room)
        return;
    auto anchored = [&](qsizetype k) {
        return (k == 0 || out[k - 1].from == From::Both) &&
               (k + 1 == out.size() || out[k + 1].from == From::Both);
    };
    auto rank = [&](qsizetype k) {
        return std::tuple{isHan(out[k].c), anchored(k), out[k].confidence};
    };
    std::stable_sort(alone.begin(), alone.end(),
                     [&](qsizetype a, qsizetype b) { return rank(a) > rank(b); });
    QList<qsizetype> dropped = alone.mid(room);
    std::sort(dropped.begin(), dropped.end(), std::greater<>());
    for (qsizetype k : dropped)
        out.removeAt(k);
}

// Whether the two readers' characters stand at one place of the line (`pitch`: the
// line's mean pitch); readings without positions are taken as at one place.
bool samePlace(const ReadChar& a, const ReadChar& b, double pitch) {
    if (!a.placed() || !b.placed())
        return true;
    const double width = std::max(double(b.right - b.left), pitch);
    return std::abs(centreOf(a) - centreOf(b)) <= kSamePlace * width;
}

double centreIfPlaced(const ReadChar& c) {
    return c.placed() ? centreOf(c) : -1.0;
}

// A place both readers gave a character: PP-OCR's, unless Tesseract's wins.
Place bothRead(const ReadChar& a, const ReadChar& b, double pitch,
               const std::function<bool(char32_t)>& paddleKnows) {
    const bool same = samePlace(a, b, pitch);
    const bool wins = tesseractWins(a, b, same, paddleKnows);
    const From from = sameCharacter(a.c, b.c) ? From::Both : wins ? From::Tesseract : From::Paddle;
    Place place{wins ? b.c : a.c, from, b.confidence, centreIfPlaced(a)};
    place.samePlace = same;
    return place;
}

// A place where PP-OCR gave no character: Tesseract's, when it is Chinese (Latin would
// be noise) and Tesseract was not unsure of it.
std::optional<Place> tesseractAlone(const ReadChar& b) {
    if (b.c >= 0x2E80 && b.confidence >= kTesseractAlone)
        return Place{b.c, From::TesseractAlone, b.confidence, centreIfPlaced(b)};
    return std::nullopt;
}

// Where one reader alone gave characters and the other alone gave others, the alignment
// puts one reader's first whatever the print: a mark PP-OCR read and a character only
// Tesseract saw before it (名。 and 名稱 made 名。稱). Such a stretch is set in the order its
// characters stand on the line, each reader's own kept in its order; a stretch with a
// character of no known place stays as the alignment left it.
void lonePlacesInLineOrder(QList<Place>& out) {
    const auto alone = [](const Place& p) { return p.paddle < 0 || p.tesseract < 0; };
    for (qsizetype from = 0; from < out.size();) {
        qsizetype to = from;
        while (to < out.size() && alone(out[to]))
            ++to;
        const auto stretch = out.begin() + from, end = out.begin() + to;
        if (to - from > 1 &&
            std::all_of(stretch, end, [](const Place& p) { return p.centre >= 0; })) {
            QList<Place> paddle, tesseract;
            for (auto it = stretch; it != end; ++it)
                (it->paddle >= 0 ? paddle : tesseract) << *it;
            std::merge(paddle.begin(), paddle.end(), tesseract.begin(), tesseract.end(), stretch,
                       [](const Place& a, const Place& b) { return a.centre < b.centre; });
        }
        from = std::max(to, from + 1);
    }
}

// The places of the two readings lined up, each with the character that stands there.
QList<Place> combinedPlaces(const Reading& p, const Reading& t, double pitch,
                            const std::function<bool(char32_t)>& paddleKnows) {
    QList<Place> out;
    for (const Alignment::Step& step : align(p, t).steps) {
        if (step.paddle >= 0 && step.tesseract >= 0) {
            out << bothRead(p[step.paddle], t[step.tesseract], pitch, paddleKnows);
        } else if (step.tesseract >= 0) {
            if (const std::optional<Place> place = tesseractAlone(t[step.tesseract]))
                out << *place;
            else
                continue;
        } else {
            const ReadChar& a = p[step.paddle];
            out << Place{a.c, From::Paddle, 0, centreIfPlaced(a)};
        }
        out.last().paddle = step.paddle;
        out.last().tesseract = step.tesseract;
    }
    lonePlacesInLineOrder(out);
    return out;
}

// The character a place holds as a reading of its own. PP-OCR's character keeps its
// confidence, place and runners-up; one Tesseract put there has no confidence of PP-OCR's.
// Where the readers gave different characters at one place, the one not taken leads the
// runners-up.
ReadChar placeReading(const Place& place, const Reading& p, const Reading& t) {
    if (place.paddle < 0) {
        const ReadChar& b = t[place.tesseract];
        ReadChar c{place.c, -1, {}, b.left, b.right};
        c.disagreed = true;
        return c;
    }
    ReadChar c = p[place.paddle];
    if (place.c != c.c)
        c.confidence = -1;
    if (place.tesseract < 0)
        return c;
    const ReadChar& b = t[place.tesseract];
    const char32_t other = place.c == c.c ? b.c : c.c;
    // A character Tesseract itself was unsure of is no sign against PP-OCR's.
    c.disagreed = place.samePlace && !sameCharacter(c.c, b.c) &&
                  (place.c == b.c || b.confidence >= kTesseractAlone);
    c.c = place.c;
    QList<char32_t> alternatives;
    if (c.disagreed)
        alternatives << other;
    for (char32_t a : std::as_const(c.alternatives))
        if (a != c.c && !alternatives.contains(a))
            alternatives << a;
    c.alternatives = alternatives;
    return c;
}

// The combined places before their readings are made.
QList<Place> combination(const Reading& p, const Reading& t,
                         const std::function<bool(char32_t)>& paddleKnows, int printedCount,
                         const QList<char32_t>& spaceAfter) {
    const double pitch = 1.0 / double(std::max<qsizetype>({p.size(), t.size(), 1}));
    QList<Place> out = combinedPlaces(p, t, pitch, paddleKnows);
    const QList<qsizetype> alone = withoutStrayCharacters(out, pitch, paddleKnows, spaceAfter);
    if (printedCount > 0)
        keepRoomFor(out, alone, std::max<qsizetype>(0, printedCount - p.size()));
    return out;
}

}  // namespace

QString combineReadings(const Reading& paddle, const Reading& tesseract,
                        const std::function<bool(char32_t)>& paddleKnows, int printedCount) {
    return textOf(combinedReading(paddle, tesseract, paddleKnows, printedCount));
}

Reading combinedReading(const Reading& paddle, const Reading& tesseract,
                        const std::function<bool(char32_t)>& paddleKnows, int printedCount) {
    const Reading p = withoutSpaces(paddle), t = withoutSpaces(tesseract);
    // PP-OCR's spaces (its own and those its line's gaps gave, word or ideographic) stay
    // where they were: after the characters they followed, when the next place is still
    // PP-OCR's next. Each character's space, 0 for none.
    QList<char32_t> spaceAfter(p.size(), 0);
    for (qsizetype i = 0, k = -1; i < paddle.size(); ++i) {
        if (!QChar::isSpace(paddle[i].c))
            ++k;
        else if (k >= 0)
            spaceAfter[k] = paddle[i].c;
    }
    const QList<Place> places = combination(p, t, paddleKnows, printedCount, spaceAfter);
    Reading out;
    for (qsizetype k = 0; k < places.size(); ++k) {
        const Place& place = places[k];
        out << placeReading(place, p, t);
        if (place.paddle >= 0 && spaceAfter[place.paddle] != 0 && k + 1 < places.size() &&
            places[k + 1].paddle == place.paddle + 1)
            out << ReadChar{spaceAfter[place.paddle]};
    }
    return out;
}

}  // namespace moye
