#include "engine/TextCleanup.h"

#include "engine/HanScript.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace moye {
namespace {

bool asciiLetter(char32_t c) {
    return c < 0x80 && QChar::isLetter(c);
}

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

bool isHanOrFullWidth(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) ||  // CJK punctuation
           (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF01 && c <= 0xFF60) ||  // full-width forms
           (c >= 0x20000 && c <= 0x3134F);
}

char32_t fullWidthOf(char32_t c) {
    switch (c) {
        case ',':
            return U'，';
        case '.':
            return U'。';
        case ':':
            return U'：';
        case ';':
            return U'；';
        case '!':
            return U'！';
        case '?':
            return U'？';
        case '(':
            return U'（';
        case ')':
            return U'）';
        default:
            return 0;
    }
}

// A pair of brackets printed in one width: where the marks above gave its two halves
// different widths (（1) at a line's head: nothing Chinese before the opening one), a
// letter or figure right before the opening bracket makes both Latin (f(x)), else both
// Chinese.
void bracketPairsOfOneWidth(QList<uint>& cps) {
    std::vector<qsizetype> open;
    for (qsizetype i = 0; i < cps.size(); ++i) {
        if (cps[i] == '(' || cps[i] == U'（') {
            open.push_back(i);
            continue;
        }
        if ((cps[i] != ')' && cps[i] != U'）') || open.empty())
            continue;
        const qsizetype o = open.back();
        open.pop_back();
        if ((cps[o] == '(') == (cps[i] == ')'))
            continue;
        const bool latin = o > 0 && cps[o - 1] < 0x80 && QChar::isLetterOrNumber(cps[o - 1]);
        cps[o] = latin ? '(' : U'（';
        cps[i] = latin ? ')' : U'）';
    }
}

}  // namespace

char32_t halfWidthForm(char32_t c) {
    return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFEE0 : c;
}

namespace {

// Dots in a row, full stops of either width among them, are leader dots or an ellipsis
// (取................1 in a table of contents, …… read dot by dot), never full stops:
// they are written as dots, which stay dots beside Chinese too. A wide full stop first
// ends the sentence the leader dots follow (源文件。......1).
constexpr qsizetype kFewestLeaderDots = 3;

bool dotLike(uint c) {
    return c == '.' || c == U'．' || c == U'。';
}

void leaderDotsAsDots(QList<uint>& cps) {
    for (qsizetype i = 0; i < cps.size();) {
        qsizetype end = i;
        while (end < cps.size() && dotLike(cps[end]))
            ++end;
        if (end - i > kFewestLeaderDots && cps[i] == U'。')
            ++i;
        if (end - i >= kFewestLeaderDots)
            std::fill(cps.begin() + i, cps.begin() + end, uint('.'));
        i = std::max(end, i + 1);
    }
}

}  // namespace

QString fullWidthPunctuationInChinese(const QString& text) {
    QList<uint> cps = text.toUcs4();
    leaderDotsAsDots(cps);
    auto inDots = [&](qsizetype i) {
        return cps[i] == '.' &&
               ((i > 0 && cps[i - 1] == '.') || (i + 1 < cps.size() && cps[i + 1] == '.'));
    };
    auto neighbour = [&](qsizetype i, int step) -> char32_t {
        for (qsizetype j = i + step; j >= 0 && j < cps.size(); j += step)
            if (cps[j] != ' ')
                return cps[j];
        return 0;
    };
    for (qsizetype i = 0; i < cps.size(); ++i) {
        // The recognizer gives a full stop after a figure or a letter in its wide form
        // now and then (2．5): the stop takes the form of what it ends, as '.' does below.
        if (cps[i] == U'．' && i > 0 && cps[i - 1] < 0x80 && QChar::isLetterOrNumber(cps[i - 1])) {
            cps[i] = '.';
            continue;
        }
        const char32_t wide = fullWidthOf(cps[i]);
        if (!wide || inDots(i))
            continue;
        const char32_t before = neighbour(i, -1), after = neighbour(i, +1);
        // A full stop ends what precedes it (3.14 stays), unless a name goes on right after
        // it (.pc/, .deb); the other marks stand between parts of a sentence, so Chinese on
        // either side makes them Chinese.
        const bool nameGoesOn = i + 1 < cps.size() && cps[i + 1] < 0x80 &&
                                QChar::isLetterOrNumber(char32_t(cps[i + 1]));
        const bool chinese = cps[i] == '.' ? isHanOrFullWidth(before) && !nameGoesOn
                                           : isHanOrFullWidth(before) || isHanOrFullWidth(after);
        if (chinese)
            cps[i] = wide;
    }
    bracketPairsOfOneWidth(cps);
    return removeSpacesBetweenCjk(
        QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size()));
}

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

bool holdsChinese(const QString& text) {
    const QList<uint> cps = text.toUcs4();
    return std::ranges::any_of(
        cps, [](uint c) { return isCjk(c) && halfWidthForm(c) == c && c != U'。'; });
}

QString halfWidthPunctuationInLatin(const QString& line) {
    const QList<uint> cps = line.toUcs4();
    if (holdsChinese(line) || std::ranges::none_of(cps, asciiLetter))
        return line;
    QList<uint> out;
    for (qsizetype i = 0; i < cps.size(); ++i) {
        uint c = cps[i];
        if (c == U'。')
            c = '.';
        else if (QStringView(u"，．：；！？（）").contains(QChar(c)))
            c = halfWidthForm(c);
        out << c;
        // A comma, colon or semicolon is followed by a space, as the full-width form (a
        // space of its own in its cell) was.
        const bool pause = c == ',' || c == ':' || c == ';';
        if (pause && c != cps[i] && i + 1 < cps.size() && !QChar::isSpace(cps[i + 1]))
            out << ' ';
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

namespace {

// What an address is made of (RFC 3986's characters, less the brackets and quotes that
// close a sentence around one).
bool inAddress(QChar c) {
    return c.unicode() < 0x80 &&
           (c.isLetterOrNumber() || QStringView(u"-._~:/?#@!$&*+,;=%").contains(c));
}

// Does the piece after a gap go on with the address before it: as the rest of a name does
// (a dot or slash inside it, not a sentence's "e.g."), or after a dot in lower case? A
// word or a sentence's next one ends the address.
bool goesOnWithAddress(QStringView piece, bool dotBefore) {
    if (piece.isEmpty())
        return false;
    const bool nameGoesOn =
        piece.size() > 1 && !piece.endsWith(u'.') && (piece.contains(u'.') || piece.contains(u'/'));
    return piece.startsWith(u'.') || nameGoesOn ||
           (dotBefore && (piece.front().isLower() || piece.front().isDigit()));
}

// Copies the rest of the address that goes on at i into out, without the gaps inside it;
// returns where the address ends.
qsizetype restOfAddress(const QString& text, qsizetype i, QString& out) {
    while (i < text.size()) {
        if (inAddress(text[i])) {
            out += text[i++];
            continue;
        }
        qsizetype next = i;
        while (next < text.size() && text[next] == u' ')
            ++next;
        qsizetype end = next;  // the end of the piece after the spaces
        while (end < text.size() && inAddress(text[end]))
            ++end;
        if (next == i ||
            !goesOnWithAddress(QStringView(text).mid(next, end - next), out.endsWith(u'.')))
            break;
        i = next;
    }
    return i;
}

}  // namespace

QString addressesWithoutSpaces(const QString& text) {
    // The schemes print shows; a web address (http, ftp) always has both slashes.
    static const QRegularExpression scheme(
        uR"(\b(https?|ftps?|sftp|file|git|svn|ssh|rsync) ?[:：] ?/( ?/)?)"_s);
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = scheme.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < from)
            continue;
        out += text.mid(from, m.capturedStart() - from);
        const QString name = m.captured(1);
        const bool web = name.startsWith(u"http"_s) || name.startsWith(u"ftp"_s);
        out += name + (web || m.capturedLength(2) > 0 ? u"://"_s : u":/"_s);
        from = restOfAddress(text, m.capturedEnd(), out);
    }
    return from == 0 ? text : out + text.mid(from);
}

void commasForDots(Reading& reading) {
    // 丶 is the dictionary's radical "dot", not a word: after a Chinese character or the
    // end of a quotation it is the enumeration comma, which the recognizer confuses with it
    // in some typefaces.
    for (qsizetype i = 1; i < reading.size(); ++i) {
        const char32_t before = reading[i - 1].c;
        if (reading[i].c == U'丶' &&
            (isHan(before) || QStringView(u"”’」』）》").contains(QChar(before))))
            reading[i].c = U'、';
    }
    // A comma set in the middle of its cell (Taiwan faces), small or soft, looks like a
    // middle dot: between two characters, read unsure with a comma for its runner-up, it
    // is that comma (a dot between the parts of a name is read sure).
    constexpr float kSureDot = 0.9f;
    for (qsizetype i = 1; i + 1 < reading.size(); ++i) {
        ReadChar& c = reading[i];
        const bool dot = c.c == U'·' || c.c == U'‧' || c.c == U'・';
        if (dot && c.confidence < kSureDot && isHan(reading[i - 1].c) && isHan(reading[i + 1].c) &&
            (c.alternatives.contains(U',') || c.alternatives.contains(U'，')))
            c.c = U'，';
    }
}

namespace {

// Under this the recognizer weighed its runners-up as well.
constexpr float kSureOfLetter = 0.9f;

bool digit(char32_t c) {
    return c >= '0' && c <= '9';
}

// The likeliest runner-up of a kind; 0 for none.
template <typename Kind>
char32_t firstAlternative(const ReadChar& c, Kind kind) {
    for (char32_t a : c.alternatives)
        if (kind(a))
            return a;
    return 0;
}

// The character read in place of its runner-up `instead`, which it becomes.
void takeAlternative(ReadChar& c, char32_t instead) {
    c.alternatives.removeOne(instead);
    c.alternatives.prepend(c.c);
    c.c = instead;
}

// Is a bracket one side of i without its partner on the other: step +1 looks for a
// closing one after i, -1 for an opening one before it?
bool unmatchedBeside(const Reading& reading, qsizetype i, int step, char32_t mine,
                     char32_t partner) {
    int depth = 0;
    for (qsizetype j = i + step; j >= 0 && j < reading.size(); j += step) {
        if (reading[j].c == partner)
            ++depth;
        else if (reading[j].c == mine && --depth < 0)
            return true;
    }
    return false;
}

constexpr std::pair<char32_t, char32_t> kPairs[] = {{'{', '}'}, {'(', ')'}, {'[', ']'}};

// The opening bracket among the runners-up of the character at i that a closing one after
// it, without a partner, asks for (and no opening one before it waits for); 0 for none.
char32_t openingBracketAskedFor(const Reading& reading, qsizetype i) {
    for (const auto& [open, close] : kPairs)
        if (reading[i].alternatives.contains(open) &&
            unmatchedBeside(reading, i, +1, close, open) &&
            !unmatchedBeside(reading, i, -1, open, close))
            return open;
    return 0;
}

// The opening bracket at i whose partner never closes: the one among its runners-up whose
// partner does (\usepackage[pstricks}); 0 where none.
char32_t bracketOfAClosingPartner(const Reading& reading, qsizetype i) {
    for (const auto& [open, close] : kPairs)
        if (reading[i].c == open && unmatchedBeside(reading, i, +1, close, open))
            return 0;
    return openingBracketAskedFor(reading, i);
}

// Whether the sign at i begins its line before a section's number (digits with a dot among
// them) and a Chinese heading after it.
bool opensAHeading(const Reading& reading, qsizetype i) {
    if (i != 0)
        return false;
    qsizetype k = i + 1;
    bool dot = false;
    while (k < reading.size() && (digit(reading[k].c) || reading[k].c == '.')) {
        dot = dot || reading[k].c == '.';
        ++k;
    }
    while (k < reading.size() && QChar::isSpace(reading[k].c))
        ++k;
    return dot && k < reading.size() && isHan(reading[k].c);
}

// A small letter of a capital's shape, or a zero, inside a word of capitals (EMCMoT,
// VEL0CITY in a code face) the recognizer doubted, with the capital among its runners-up;
// not a small letter of a shape of its own (MiKTeX). 0 where there is none.
char32_t capitalAmongCapitals(const Reading& reading, qsizetype i) {
    auto capital = [&](qsizetype k) {
        return k >= 0 && k < reading.size() && reading[k].c >= 'A' && reading[k].c <= 'Z';
    };
    if (!capital(i - 1) || !capital(i + 1))
        return 0;
    const ReadChar& c = reading[i];
    const char32_t upper = c.c == '0' ? U'O'
                                      : (c.c > 0 && c.c < 128 && std::strchr("cosvwxz", int(c.c))
                                             ? char32_t(QChar::toUpper(c.c))
                                             : 0);
    return upper && c.alternatives.contains(upper) ? upper : 0;
}

// What the unsure character at i more likely is, by its neighbours; 0 where they do not tell.
char32_t likelierByNeighbours(const Reading& reading, qsizetype i) {
    const ReadChar& c = reading[i];
    const char32_t before = i > 0 ? reading[i - 1].c : 0;
    const char32_t after = i + 1 < reading.size() ? reading[i + 1].c : 0;
    if (const char32_t upper = capitalAmongCapitals(reading, i))
        return upper;
    if (digit(c.c))
        return before == '\\' && (asciiLetter(after) || after == '_')
                   ? firstAlternative(c, asciiLetter)
                   : 0;
    // A section sign the recognizer doubted was a dollar sign, before a section's number
    // (§2.1 in a heading), or without the sign among its runners-up where the number opens
    // a heading: first on its line, a number with a dot, then Chinese (§3.8 盒子).
    if (c.c == '$')
        return digit(after) && (c.alternatives.contains(U'§') || opensAHeading(reading, i)) ? U'§'
                                                                                            : 0;
    if (std::ranges::any_of(kPairs, [&](const auto& pair) { return pair.first == c.c; }))
        return bracketOfAClosingPartner(reading, i);
    if (!asciiLetter(c.c))
        return 0;
    if (digit(before) && digit(after))
        return firstAlternative(c, digit);
    // A capital inside a word of small letters (debheLper, 1 and L read for l) the recognizer
    // doubted, with the small letter of that shape among its runners-up.
    auto small = [](char32_t x) { return x >= 'a' && x <= 'z'; };
    if (c.c >= 'A' && c.c <= 'Z' && small(before) && small(after) &&
        c.alternatives.contains(char32_t(QChar::toLower(c.c))))
        return char32_t(QChar::toLower(c.c));
    // The same at a word's start for L, the shape of a code face's l with a tail, where a
    // name of code starts: set against a mark or a Chinese character, not after a space
    // (/var/Log, Login(1), Ls(1), sources.List; a name in prose, Lenny, stays). (Not I: an
    // unsure I starts Intel after Chinese text as often.)
    if (c.c == 'L' && before != 0 && !QChar::isSpace(before) && !asciiLetter(before) &&
        small(after) && c.alternatives.contains(U'l'))
        return U'l';
    return openingBracketAskedFor(reading, i);
}

// Is the character at i an angle: right after a trigonometric function's name?
bool afterTrigonometry(const Reading& reading, qsizetype i) {
    qsizetype end = i;
    while (end > 0 && (reading[end - 1].c == ' ' || reading[end - 1].c == '('))
        --end;
    QString name;
    for (qsizetype k = end - 1; k >= 0 && asciiLetter(reading[k].c) && name.size() < 4; --k)
        name.prepend(QChar(reading[k].c));
    static const QStringList kNames = {u"sin"_s, u"cos"_s, u"tan"_s, u"cot"_s, u"sec"_s, u"csc"_s};
    return std::ranges::any_of(kNames, [&](const QString& n) { return name.endsWith(n); });
}

}  // namespace

void lookAlikesByTheirNeighbours(Reading& reading) {
    for (qsizetype i = 0; i < reading.size(); ++i) {
        const ReadChar& c = reading[i];
        if (c.confidence < 0 || c.confidence >= kSureOfLetter)
            continue;
        if (const char32_t instead = likelierByNeighbours(reading, i))
            takeAlternative(reading[i], instead);
    }
}

void latinLettersOfMathematics(Reading& reading) {
    auto greek = [](char32_t c) { return c >= U'α' && c <= U'ω'; };
    // Greek the line shows for sure: a Greek letter but α (italic a's look-alike) itself.
    const bool greekLine =
        std::ranges::any_of(reading, [&](const ReadChar& c) { return greek(c.c) && c.c != U'α'; });
    for (qsizetype i = 0; i < reading.size(); ++i) {
        const ReadChar& c = reading[i];
        if (c.confidence < 0 || c.confidence >= kSureOfLetter)
            continue;
        char32_t instead = 0;
        if (c.c == U'α' && !greekLine && !afterTrigonometry(reading, i))
            instead = firstAlternative(c, asciiLetter);
        else if (c.c == 'a' && c.alternatives.contains(U'α') && afterTrigonometry(reading, i))
            instead = U'α';
        if (instead)
            takeAlternative(reading[i], instead);
    }
}

void traditionalFormsLeft(Reading& reading,
                          const std::function<QString(const QString&)>& toTraditional) {
    if (std::ranges::none_of(reading,
                             [](const ReadChar& c) { return hanForm(c.c) == HanForm::Simplified; }))
        return;
    const QList<uint> converted = toTraditional(textOf(reading)).toUcs4();
    if (converted.size() != reading.size())
        return;
    for (qsizetype i = 0; i < reading.size(); ++i) {
        ReadChar& c = reading[i];
        if (hanForm(c.c) == HanForm::Simplified && hanForm(converted[i]) == HanForm::Traditional)
            c.c = converted[i];
    }
}

}  // namespace moye
