#include "engine/WordSpaces.h"

#include "engine/HanScript.h"
#include "engine/LineCrop.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace moye {
namespace {

// Word spaces are the wide gaps of the line. In text faces a space with the side bearings
// around it is about a third of the body, the gap between letters of a word a tenth; in
// code faces every character has a cell of one width, so narrow letters (i, l, -) leave
// wide gaps between them, and a space leaves more than half a body blank. So the gaps of
// each line part into word spaces and letter gaps where they part most clearly, when the
// wider ones are clearly wider; a line of letter gaps alone has none that wide.
constexpr double kNoSpaceBelow = 0.2;  // of the ink height: narrower is never a space
constexpr double kAlwaysSpace = 0.6;   // of the ink height: wider is always a space
constexpr double kClearlyWider = 2.0;  // word spaces against letter gaps, at least
// Where the recognizer read some spaces of a line, a gap this share of the narrowest of
// them is a space it left out.
constexpr double kReadSpaceShare = 0.8;
// Marks (. , : ; ( ) -) and a few narrow letters and figures (1 i l) stand in cells far
// wider than their ink in code faces and as figures of one width: a gap beside one counts
// for this share of its width.
constexpr double kBesideNarrow = 0.75;
// A space read between two figures with less blank than this share of the line's widest
// read space is none.
constexpr double kFigureSpaceShare = 0.3;
// The recognizer's own sense of a space where it read none. Between two letters of a word
// it gives a space next to no chance, even where small print leaves a wide gap (Printe r,
// Skolelin ux, LTS P at 150 dpi: under 0.003); at a word space it left out, far more
// (0.03-0.6); beside marks and figures it may miss a space (84 / 223, 4.5: PAM,
// dpkg-source -b .). So a gap it saw no space in is one only when clearly wide where no
// space is printed anyway: between letters, and on either side of the dot inside a name,
// where a code face's dot stands in a cell as wide as a letter (pxeinstall . conf,
// ltsp. ipxe; beside the dot its sense runs a little higher, up to 0.006). And a gap it
// saw a space in is one wherever the words stand apart at all, even in a face that sets
// its words as close as its letters (Out of memory in Noto Sans CJK at 28 px: 6 px between
// the words beside letter gaps of 5).
constexpr float kNoSpaceSeen = 0.005f;
constexpr float kNoSpaceSeenBesideAMark = 0.01f;
constexpr float kSpaceSeen = 0.1f;
constexpr double kSomeBlank = 0.1;  // of the ink height

// Whether the angle bracket at k has its partner on the line around one word (a tag or a
// placeholder: <width>, </width>, <card_no>): a > after a <, a < before a >, nothing but
// letters, figures and / _ - . between them. Else it is a sign (x < 4 and p > 0).
bool anglesPaired(const Reading& reading, qsizetype k) {
    const bool opening = reading[k].c == '<';
    for (qsizetype j = opening ? k + 1 : k - 1; j >= 0 && j < reading.size();
         j += opening ? 1 : -1) {
        const char32_t c = reading[j].c;
        if (c == '<' || c == '>')
            return c != reading[k].c && std::abs(j - k) > 1;
        if (!QChar::isLetterOrNumber(c) && c != '/' && c != '_' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// The most the recognizer's sense of a space may be between the characters at i and i + 1
// of a reading for no space to be printed there: inside a word, either side of the dot
// inside a name (ltsp.ipxe, debian.org) and inside brackets next to what they hold; -1
// elsewhere.
float mostSeenWhereNoneIsPrinted(const Reading& reading, qsizetype i) {
    auto lower = [&](qsizetype k) {
        return k >= 0 && k < reading.size() && QChar::isLower(reading[k].c);
    };
    if (QChar::isLetter(reading[i].c) && QChar::isLetter(reading[i + 1].c))
        return kNoSpaceSeen;
    if ((reading[i + 1].c == '.' && lower(i) && lower(i + 2)) ||
        (reading[i].c == '.' && lower(i - 1) && lower(i + 1)))
        return kNoSpaceSeenBesideAMark;
    // <width>n</width>: a letter's side bearing and the bracket's make a gap as wide as
    // the line's narrowest word space (the recognizer's sense there: 0.001 at most).
    // Angle brackets are brackets when they pair up, else signs (x < 4, p > 0).
    auto oneOf = [&](qsizetype k, const char* marks) {
        const char32_t c = reading[k].c;
        if (c == '<' || c == '>')
            return std::strchr(marks, int(c)) != nullptr && anglesPaired(reading, k);
        return c > 0 && c < 128 && std::strchr(marks, int(c)) != nullptr;
    };
    auto held = [&](qsizetype k) { return QChar::isLetterOrNumber(reading[k].c); };
    if ((oneOf(i, "([{<") && held(i + 1)) || (held(i) && oneOf(i + 1, ")]}>")))
        return kNoSpaceSeenBesideAMark;
    return -1;
}

// Characters set with spaces between their words: Latin letters, digits, their marks.
bool spaced(char32_t c) {
    return c > ' ' && c < 0x2E80 && !QChar::isSpace(c);
}

// Chinese characters follow each other a character's width apart, a little more in a
// justified line; two characters twice as far apart as the line's others, with blank
// between them (not the ink of a character the recognizer left out), have an ideographic
// space between them: 目　录, labels, buttons and tabs in a screenshot (a border line or
// two between them), cells the detector ran together.
constexpr double kIdeographicSpace = 1.8;  // of the line's pitch, centre to centre
constexpr double kBlankBetween = 0.8;      // of the pitch: the blank columns that show it

struct Ink {
    std::vector<bool> columns;  // which columns of the line hold ink
    std::vector<int> runs;      // each column's longest run of inked rows
    int height = 0;             // rows from the ink's top to its bottom
};

// A stroke down the line longer than this share of the line's pitch reaches past any
// character: a border (of a button, a tab, a cell), which leaves its column blank.
constexpr double kBorderLength = 1.2;
// A stroke along the line this many times as long as the line's picture is high is a
// border or a rule (over or under a button's label, a cell's text), no character's: it
// leaves the columns it crosses blank.
constexpr double kRuleLength = 2.0;

Ink inkOf(const QImage& line) {
    const cv::Mat ink = inkWithoutRules(line, kRuleLength);
    Ink out;
    out.columns.resize(size_t(ink.cols));
    int top = ink.rows, bottom = -1;
    for (int y = 0; y < ink.rows; ++y) {
        const uchar* row = ink.ptr<uchar>(y);
        int count = 0;
        for (int x = 0; x < ink.cols; ++x)
            if (row[x]) {
                out.columns[size_t(x)] = true;
                ++count;
            }
        // A row with a stroke, not a speck of grain.
        if (count >= 2) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    out.height = bottom >= top ? bottom - top + 1 : 0;
    out.runs.resize(size_t(ink.cols));
    for (int x = 0; x < ink.cols; ++x)
        for (int y = 0, run = 0; y < ink.rows; ++y) {
            run = ink.at<uchar>(y, x) ? run + 1 : 0;
            out.runs[size_t(x)] = std::max(out.runs[size_t(x)], run);
        }
    return out;
}

// The widest run of blank columns that lies wholly between two places.
int widestGap(const std::vector<bool>& columns, int from, int to) {
    int widest = 0, run = 0;
    for (int x = std::max(0, from); x < std::min(int(columns.size()), to); ++x) {
        run = columns[size_t(x)] ? 0 : run + 1;
        widest = std::max(widest, run);
    }
    return widest;
}

}  // namespace

namespace {

bool narrow(char32_t c) {
    static const QString glyphs = QStringLiteral(".,:;()[]-'\"!|1ilIjft");
    return c < 128 && glyphs.contains(QChar(c));
}

// The width from which a gap is a word space: where the gaps part into two groups with the
// most between them (Otsu's split), when the wider group is clearly wider.
double spaceWidth(std::vector<double> gaps, double inkHeight) {
    const double never = kNoSpaceBelow * inkHeight, always = kAlwaysSpace * inkHeight;
    std::sort(gaps.begin(), gaps.end());
    double best = -1, split = always;
    for (size_t k = 1; k < gaps.size(); ++k) {
        double low = 0, high = 0;
        for (size_t i = 0; i < gaps.size(); ++i)
            (i < k ? low : high) += gaps[i];
        low /= double(k);
        high /= double(gaps.size() - k);
        const double between = double(k) * double(gaps.size() - k) * (high - low) * (high - low);
        if (between > best && gaps[k] >= never && high >= kClearlyWider * std::max(low, 1.0)) {
            best = between;
            split = (gaps[k - 1] + gaps[k]) / 2;
        }
    }
    return std::clamp(split, never, always);
}

bool figure(char32_t c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',';
}

// The recognizer reads a space beside a narrow figure (0.0 1 6) where the cells of a
// table hold figures of one width: a space it read between two figures with far less
// blank than the line's widest read space goes.
template <typename Gap>
void withoutSpacesInsideFigures(Reading& reading, Gap gapBetween) {
    QList<std::pair<qsizetype, double>> read;  // each read space between placed characters
    for (qsizetype i = 1; i + 1 < reading.size(); ++i)
        if (reading[i].c == ' ' && reading[i - 1].placed() && reading[i + 1].placed())
            read.append({i, gapBetween(reading[i - 1], reading[i + 1])});
    if (read.size() < 2)
        return;
    double widest = 0;
    for (const auto& [at, gap] : read)
        widest = std::max(widest, gap);
    for (qsizetype k = read.size() - 1; k >= 0; --k) {
        const auto [at, gap] = read[k];
        if (figure(reading[at - 1].c) && figure(reading[at + 1].c) &&
            gap < kFigureSpaceShare * widest)
            reading.removeAt(at);
    }
}

// Columns between two places with no ink but borders.
int clearColumns(const Ink& ink, int from, int to, double pitch) {
    int clear = 0;
    for (int x = std::max(0, from); x < std::min(int(ink.columns.size()), to); ++x)
        clear += !ink.columns[size_t(x)] || ink.runs[size_t(x)] > kBorderLength * pitch;
    return clear;
}

void ideographicSpaces(Reading& reading, const Ink& ink, double width) {
    auto centre = [&](const ReadChar& c) { return (c.left + c.right) / 2 * width; };
    auto pair = [&](qsizetype i) {
        return isHan(reading[i].c) && isHan(reading[i + 1].c) && reading[i].placed() &&
               reading[i + 1].placed();
    };
    std::vector<double> steps;
    for (qsizetype i = 0; i + 1 < reading.size(); ++i)
        if (pair(i))
            steps.push_back(centre(reading[i + 1]) - centre(reading[i]));
    if (steps.size() < 3)
        return;  // too few to know the line's pitch
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    const double pitch = steps[steps.size() / 2];
    for (qsizetype i = reading.size() - 2; i >= 0; --i) {
        if (!pair(i))
            continue;
        const double from = centre(reading[i]), to = centre(reading[i + 1]);
        if (to - from >= kIdeographicSpace * pitch &&
            clearColumns(ink, int(from), int(to), pitch) >= kBlankBetween * pitch)
            reading.insert(i + 1,
                           ReadChar{U'\u3000', 1.0f, {}, reading[i].right, reading[i + 1].left});
    }
}

// Code faces set every character in a cell of one width: along a run of them the
// characters' middles stand on a grid of cells, a cell apart, two across a space. Narrow
// letters leave wide blanks in their cells (wh ois, pas swd, libn ss- ldap at 150 dpi),
// so inside such a run a space, read or found by the gaps, stands only where the next
// character is more than a cell on. The recognizer places characters only to its step
// (about half a cell), so the grid is fitted to the whole run: proportional letters
// (i beside m) drift off any grid within a few characters.

// Characters to tell a run's cell, at least, and letters among them (figures are of one
// width in text faces too, and a space beside them, 84 / 223, narrower than a figure).
constexpr size_t kFewestInARun = 5;
constexpr size_t kFewestLetters = 3;
constexpr double kOffTheGrid = 0.3;      // of a cell: a middle further off is no code face's
constexpr double kStepsOfOneCell = 1.6;  // of the shortest step: steps below are one cell
constexpr double kMostSteps = 0.6;       // share of the steps that are of one cell, at least

// A mark after which prose sets a space: beside code (apt-listchanges, cron, at) the
// comma and its space may be a text face's, narrower than a cell.
bool pauseMark(char32_t c) {
    return c == ',' || c == ';' || c == ':';
}

// The characters of a run of placed Latin characters from `from`, spaces skipped: their
// places in the reading.
QList<qsizetype> runFrom(const Reading& reading, qsizetype& from) {
    QList<qsizetype> run;
    for (; from < reading.size(); ++from) {
        const ReadChar& c = reading[from];
        if (c.c == ' ')
            continue;
        if (!spaced(c.c) || !c.placed())
            break;
        run << from;
    }
    ++from;
    return run;
}

// Each character's cell along a run set in a code face; empty when the run is not one.
std::vector<int> cellsOfTheRun(const std::vector<double>& middles) {
    std::vector<double> steps;
    for (size_t k = 1; k < middles.size(); ++k)
        steps.push_back(middles[k] - middles[k - 1]);
    const double shortest = *std::min_element(steps.begin(), steps.end());
    if (shortest <= 0)
        return {};
    double sum = 0;
    int count = 0;
    for (double s : steps)
        if (s < kStepsOfOneCell * shortest) {
            sum += s;
            ++count;
        }
    const double guess = sum / count;
    std::vector<int> cells{0};
    for (double s : steps)
        cells.push_back(cells.back() + std::max(1, int(std::lround(s / guess))));
    // Most steps are of one cell: a grid of half letters fits any print.
    size_t single = 0;
    for (size_t k = 1; k < cells.size(); ++k)
        single += cells[k] - cells[k - 1] == 1;
    if (double(single) < kMostSteps * double(steps.size()))
        return {};
    // The grid that fits the middles best (least squares), and how far each lies off it.
    double meanCell = 0, meanMiddle = 0;
    for (size_t k = 0; k < middles.size(); ++k) {
        meanCell += cells[k];
        meanMiddle += middles[k];
    }
    meanCell /= double(middles.size());
    meanMiddle /= double(middles.size());
    double covariance = 0, variance = 0;
    for (size_t k = 0; k < middles.size(); ++k) {
        covariance += (cells[k] - meanCell) * (middles[k] - meanMiddle);
        variance += (cells[k] - meanCell) * (cells[k] - meanCell);
    }
    const double cell = covariance / variance;
    for (size_t k = 0; k < middles.size(); ++k)
        if (std::abs(middles[k] - meanMiddle - (cells[k] - meanCell) * cell) > kOffTheGrid * cell)
            return {};
    return cells;
}

// A space the recognizer itself read and was sure of stays, whatever the grid: a face whose
// Latin letters are nearly of one width sets its words a cell apart too (Noto Sans CJK,
// GCC 12.2 in Noto Sans CJK's own Latin letters).
constexpr float kSureSpace = 0.5f;

bool readSure(const ReadChar& space) {
    return space.spaceBefore >= 0 && space.confidence >= kSureSpace;
}

void withoutSpacesInsideCells(Reading& reading) {
    QList<qsizetype> spaces;  // to go, last first
    for (qsizetype from = 0; from < reading.size();) {
        const QList<qsizetype> run = runFrom(reading, from);
        const auto letters =
            std::ranges::count_if(run, [&](qsizetype i) { return QChar::isLetter(reading[i].c); });
        const auto lettersAndFigures = std::ranges::count_if(
            run, [&](qsizetype i) { return QChar::isLetterOrNumber(reading[i].c); });
        if (size_t(letters) < kFewestLetters || size_t(lettersAndFigures) < kFewestInARun)
            continue;
        std::vector<double> middles;
        for (qsizetype i : run)
            middles.push_back((reading[i].left + reading[i].right) / 2);
        const std::vector<int> cells = cellsOfTheRun(middles);
        for (size_t k = 1; k < cells.size(); ++k)
            if (cells[k] - cells[k - 1] == 1 && !pauseMark(reading[run[qsizetype(k) - 1]].c))
                for (qsizetype i = run[qsizetype(k) - 1] + 1; i < run[qsizetype(k)]; ++i)
                    if (!readSure(reading[i]))
                        spaces.prepend(i);
    }
    for (qsizetype i : std::as_const(spaces))
        reading.removeAt(i);
}

// How wide a gap must be to be a word space on a line, by what the recognizer saw there.
struct SpaceWidths {
    double space;           // where the gaps alone tell
    double betweenFigures;  // between two figures of a line with no space read
    double inkHeight;
    bool noneRead;  // the recognizer read no space on the line

    bool spaceAfter(const Reading& reading, qsizetype i, double gap) const {
        const float seen = reading[i + 1].spaceBefore;
        if (gap <= 0)
            return false;
        if (seen >= 0 && seen < mostSeenWhereNoneIsPrinted(reading, i))
            return gap >= kAlwaysSpace * inkHeight;
        if (seen >= kSpaceSeen)
            return gap >= kSomeBlank * inkHeight;
        return gap >= (figure(reading[i].c) && figure(reading[i + 1].c) && noneRead ? betweenFigures
                                                                                    : space);
    }
};

}  // namespace

void spacesFromGaps(Reading& reading, const QImage& line) {
    if (reading.size() < 2 || line.isNull())
        return;
    const Ink ink = inkOf(line);
    if (ink.height == 0)
        return;
    const double width = line.width();
    auto centre = [&](const ReadChar& c) { return int((c.left + c.right) / 2 * width); };
    auto gapBetween = [&](const ReadChar& a, const ReadChar& b) {
        const double gap = widestGap(ink.columns, centre(a), centre(b));
        return narrow(a.c) || narrow(b.c) ? gap * kBesideNarrow : gap;
    };
    ideographicSpaces(reading, ink, width);
    withoutSpacesInsideFigures(reading, gapBetween);
    // The gap after each character that may be followed by a space (0 where none may), and
    // the gaps where the recognizer itself read a space.
    std::vector<double> gaps(size_t(reading.size()), 0.0), measured, read;
    for (qsizetype i = 0; i + 1 < reading.size(); ++i) {
        const ReadChar& a = reading[i];
        const ReadChar& b = reading[i + 1];
        if (b.c == ' ' && i + 2 < reading.size() && spaced(a.c) && spaced(reading[i + 2].c) &&
            a.placed() && reading[i + 2].placed())
            read.push_back(gapBetween(a, reading[i + 2]));
        if (!spaced(a.c) || !spaced(b.c) || !a.placed() || !b.placed())
            continue;
        gaps[size_t(i)] = gapBetween(a, b);
        measured.push_back(gaps[size_t(i)]);
    }
    if (measured.empty())
        return;
    // Spaces the recognizer read show how wide a word space is on this line.
    const double space =
        read.empty() ? spaceWidth(measured, ink.height)
                     : std::max(kNoSpaceBelow * ink.height,
                                kReadSpaceShare * *std::min_element(read.begin(), read.end()));
    // Between two figures (a number's digits beside a narrow 1 in a cell of its own) only
    // a clearly wide gap is a space.
    const double betweenFigures = std::max(space, kAlwaysSpace * ink.height);
    const SpaceWidths widths{space, betweenFigures, double(ink.height), read.empty()};
    for (qsizetype i = reading.size() - 2; i >= 0; --i)
        if (widths.spaceAfter(reading, i, gaps[size_t(i)]))
            reading.insert(i + 1, ReadChar{U' ', 1.0f, {}, reading[i].right, reading[i + 1].left});
    withoutSpacesInsideCells(reading);
}

}  // namespace moye
