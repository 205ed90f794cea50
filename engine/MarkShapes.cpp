#include "engine/MarkShapes.h"

#include "engine/HanScript.h"
#include "engine/LineCrop.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace moye {
namespace {

// Specks of grain smaller than this share of the line's height squared are no piece.
constexpr double kSpeck = 0.002;

bool semicolon(char32_t c) {
    return c == U'；' || c == ';';
}

bool quotation(char32_t c) {
    return c == '\'' || c == U'‘' || c == U'’' || c == '`' || c == U'´';
}

// The columns [x0, x1) of the run of inked columns nearest the middle of a stretch of a
// line (shares of its width), between blank columns; the run reaches past the stretch
// unless `within`. None where the stretch holds no ink.
std::optional<std::pair<int, int>> inkedRunNearestTheMiddle(const cv::Mat& ink, double from,
                                                            double to, bool within) {
    const int lo = std::clamp(int(from * ink.cols), 0, ink.cols - 1);
    const int hi = std::clamp(int(to * ink.cols), lo, ink.cols - 1);
    auto inked = [&](int x) { return cv::countNonZero(ink.col(x)) > 0; };
    const int middle = (lo + hi) / 2;
    int x = middle;
    for (int d = 0; x >= lo && x <= hi && !inked(x); ++d)
        x = d % 2 ? middle - (d + 1) / 2 : middle + (d + 1) / 2;
    if (x < lo || x > hi)
        return std::nullopt;
    const int first = within ? lo : 0, last = within ? hi : ink.cols - 1;
    int x0 = x, x1 = x + 1;
    while (x0 > first && inked(x0 - 1))
        --x0;
    while (x1 <= last && inked(x1))
        ++x1;
    return std::pair{x0, x1};
}

// Pieces of ink of the mark between two places along the line (shares of its width): the
// run of inked columns there nearest its middle, between blank columns.
int piecesOfTheMark(const cv::Mat& ink, double from, double to) {
    const auto run = inkedRunNearestTheMiddle(ink, from, to, false);
    if (!run)
        return 0;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink.colRange(run->first, run->second), labels,
                                                   stats, centroids, 8);
    const double speck = kSpeck * ink.rows * ink.rows;
    int pieces = 0;
    for (int i = 1; i < n; ++i)
        pieces += stats.at<int>(i, cv::CC_STAT_AREA) >= speck;
    return pieces;
}

// A bullet: at most this share of the line's height wide and high, and at least kDot.
constexpr double kBulletSize = 0.6;
constexpr double kDot = 0.15;
// A read middle dot at least this share of the line's height each way is a bullet.
constexpr double kBulletDot = 0.2;
// Its middle lies within this share of the line's height of the line's middle.
constexpr double kBulletMiddle = 0.2;
// The blank after it, in shares of the line's height.
constexpr double kBulletGap = 0.3;
// A shape's hull fills its bounds: a diamond half, a disc about 0.79, a square all.
constexpr double kDiamondHull = 0.64;
constexpr double kSquareHull = 0.9;
// A mark this many times as wide as high is a dash; a bullet is at most kEven times as
// wide as high or as high as wide.
constexpr double kDashShape = 2.5;
constexpr double kEven = 1.4;
// A filled shape's ink fills this much of its hull.
constexpr double kFilled = 0.7;

bool bulletLike(char32_t c) {
    static const std::u32string marks = U"·•◦○●◇◆□■▪▫-–—*+>o";
    return marks.find(c) != std::u32string::npos;
}

// The shape of a mark from its ink: a dash, or round, diamond or square, filled or hollow.
char32_t shapeOf(const cv::Mat& mark) {
    std::vector<cv::Point> points;
    cv::findNonZero(mark, points);
    const cv::Rect bounds = cv::boundingRect(points);
    if (bounds.width >= kDashShape * bounds.height)
        return U'–';
    std::vector<cv::Point> hull;
    cv::convexHull(points, hull);
    const double hullArea = std::max(1.0, cv::contourArea(hull));
    const double fill = hullArea / double(std::max(1, (bounds.width - 1) * (bounds.height - 1)));
    const bool filled = double(points.size()) >= kFilled * hullArea;
    if (fill < kDiamondHull)
        return filled ? U'◆' : U'◇';
    if (fill > kSquareHull)
        return filled ? U'■' : U'□';
    return filled ? U'•' : U'○';
}

// The marks of a run differ in width and pitch by at most this factor from their median.
constexpr double kLikeMarks = 1.6;
// A run the ink can count has at least this many marks (an ellipsis of three dots).
constexpr size_t kFewestMarks = 3;
// The first marks of a run read on their own to tell which mark it is.
constexpr size_t kMarksToName = 5;

// The marks along a stretch of a line's ink, each as its columns [left, right): pieces of
// ink that overlap along the line are one mark (the two strokes of =). Empty unless they
// are alike in width and set at one pitch; a last mark cut short by the stretch's end
// counts whatever its width.
std::vector<std::pair<int, int>> marksAlong(const cv::Mat& ink, int from, int to) {
    cv::Mat labels, stats, centroids;
    const int n =
        cv::connectedComponentsWithStats(ink.colRange(from, to), labels, stats, centroids, 8);
    const double speck = kSpeck * ink.rows * ink.rows;
    std::vector<std::pair<int, int>> pieces;
    for (int i = 1; i < n; ++i)
        if (stats.at<int>(i, cv::CC_STAT_AREA) >= speck) {
            const int left = from + stats.at<int>(i, cv::CC_STAT_LEFT);
            pieces.emplace_back(left, left + stats.at<int>(i, cv::CC_STAT_WIDTH));
        }
    std::sort(pieces.begin(), pieces.end());
    std::vector<std::pair<int, int>> marks;
    for (const auto& p : pieces) {
        if (!marks.empty() && p.first < marks.back().second)
            marks.back().second = std::max(marks.back().second, p.second);
        else
            marks.push_back(p);
    }
    if (marks.size() < kFewestMarks)
        return {};
    const bool cutShort = marks.back().second >= to;
    std::vector<double> widths, pitches;
    for (size_t i = 0; i + (cutShort ? 1 : 0) < marks.size(); ++i) {
        widths.push_back(marks[i].second - marks[i].first);
        if (i > 0)
            pitches.push_back(marks[i].first - marks[i - 1].first);
    }
    auto alike = [](const std::vector<double>& v) {
        std::vector<double> sorted = v;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                         sorted.end());
        const double median = std::max(1.0, sorted[sorted.size() / 2]);
        return std::ranges::all_of(
            v, [&](double x) { return x <= kLikeMarks * median && x * kLikeMarks >= median; });
    };
    return alike(widths) && alike(pitches) ? marks : std::vector<std::pair<int, int>>{};
}

// 曰 is at least this many times as wide as high, 日 at most kSunShape (measured at 18 to
// 64 points: 日 0.64 to 0.78, 曰 0.81 to 1.08 in the Ming, Kai, serif and sans faces
// installed); between them, kSunOrSay parts the two where the recognizer doubted.
constexpr double kSayShape = 0.88;
constexpr double kSunShape = 0.72;
constexpr double kSunOrSay = 0.8;

// The bounds of the run of inked columns nearest the middle of a stretch of a line (shares
// of its width), within the stretch, and of the rows that hold its ink.
std::optional<cv::Rect> inkNearestTheMiddle(const cv::Mat& ink, double from, double to) {
    const auto run = inkedRunNearestTheMiddle(ink, from, to, true);
    if (!run)
        return std::nullopt;
    std::vector<cv::Point> points;
    cv::findNonZero(ink.colRange(run->first, run->second), points);
    if (points.empty())
        return std::nullopt;
    cv::Rect bounds = cv::boundingRect(points);
    bounds.x += run->first;
    return bounds;
}

// The middle of a character along its line (a share of its width), or `none` where there
// is no such character or it has no place.
double middleOf(const Reading& reading, qsizetype i, double none) {
    return i >= 0 && i < reading.size() && reading[i].placed()
               ? (reading[i].left + reading[i].right) / 2
               : none;
}

// A stroke along the line this many times as long as the line is high is a rule (a table
// cell's, over or under its print), no character's.
constexpr double kRuleAlong = 1.2;

// Whether a row holds ink in the columns [x, x + width).
bool inkedRow(const cv::Mat& ink, int y, int x, int width) {
    return y >= 0 && y < ink.rows && cv::countNonZero(ink.row(y).colRange(x, x + width)) > 0;
}

}  // namespace

void sunOrSayByShape(Reading& reading, const QImage& line) {
    cv::Mat ink, print;
    for (qsizetype i = 0; i < reading.size(); ++i) {
        ReadChar& c = reading[i];
        if ((c.c != U'日' && c.c != U'曰') || !c.placed())
            continue;
        if (ink.empty()) {
            ink = inkOfLine(line);
            print = inkWithoutRules(line, kRuleAlong);
        }
        // The character's own ink: the run of inked columns nearest its middle, between its
        // neighbours' middles, rules left out (a rule would ink every column). A rule the
        // character touches took its top or bottom stroke along, and its shape is not to
        // be told: the reading stays.
        const std::optional<cv::Rect> shape = inkNearestTheMiddle(
            print, middleOf(reading, i - 1, 0.0), middleOf(reading, i + 1, 1.0));
        if (!shape || inkedRow(ink, shape->y - 1, shape->x, shape->width) ||
            inkedRow(ink, shape->y + shape->height, shape->x, shape->width))
            continue;
        // Decisive, or beyond the middle of the two with the other among the runners-up.
        const double wide = double(shape->width) / double(std::max(1, shape->height));
        const char32_t other = c.c == U'日' ? U'曰' : U'日';
        const bool doubted = c.alternatives.contains(other);
        const bool say = wide >= kSayShape || (doubted && wide >= kSunOrSay);
        const bool sun = wide <= kSunShape || (doubted && wide < kSunOrSay);
        if ((c.c == U'日' && say) || (c.c == U'曰' && sun))
            c.c = other;
    }
}

namespace {

bool dashLike(char32_t c) {
    return c == U'一' || c == '-' || c == U'–' || c == U'—' || c == U'―' || c == U'－' ||
           c == U'ー';
}

// The ink's rows that hold the middle of the print (all but a twentieth at either end).
constexpr double kBandTail = 0.05;

// The rows [top, bottom] where the ink of the columns marked in `columns` lies; none
// without ink there.
std::optional<std::pair<int, int>> printBand(const cv::Mat& ink, const std::vector<bool>& columns) {
    std::vector<double> rows(size_t(ink.rows), 0.0);
    double all = 0;
    for (int y = 0; y < ink.rows; ++y) {
        const uchar* row = ink.ptr<uchar>(y);
        for (int x = 0; x < ink.cols; ++x)
            if (row[x] && columns[size_t(x)])
                rows[size_t(y)] += 1;
        all += rows[size_t(y)];
    }
    if (all <= 0)
        return std::nullopt;
    int top = 0, bottom = ink.rows - 1;
    for (double seen = 0; top < ink.rows && (seen += rows[size_t(top)]) < kBandTail * all;)
        ++top;
    for (double seen = 0; bottom > top && (seen += rows[size_t(bottom)]) < kBandTail * all;)
        --bottom;
    return std::pair{top, bottom};
}

// The row of a stretch of columns [x0, x1) with the most ink: a dash's stroke; none where
// the stretch holds no ink.
std::optional<int> strokeRow(const cv::Mat& ink, int x0, int x1) {
    int best = -1, most = 0;
    for (int y = 0; y < ink.rows; ++y) {
        const int n = cv::countNonZero(ink.row(y).colRange(x0, x1));
        if (n > most) {
            most = n;
            best = y;
        }
    }
    return best < 0 ? std::nullopt : std::optional<int>(best);
}

// The recognizer is this unsure of a 一 that is a piece of a rule.
constexpr float kUnsureDash = 0.9f;

// An unsure 一 at either end of a reading with no other Chinese character in it, beside a
// letter or figure: Chinese print has no such 一, a rule crossing a cell of Latin has.
void ruleBesideLatin(Reading& reading) {
    const qsizetype han =
        std::ranges::count_if(reading, [](const ReadChar& c) { return isHan(c.c); });
    if (han != 1 || reading.size() < 2)
        return;
    auto latin = [](const ReadChar& c) { return c.c < 0x80 && QChar::isLetterOrNumber(c.c); };
    const qsizetype last = reading.size() - 1;
    for (qsizetype i : {last, qsizetype(0)}) {
        const ReadChar& c = reading[i];
        const ReadChar& beside = reading[i == 0 ? 1 : last - 1];
        if (c.c == U'一' && c.confidence >= 0 && c.confidence < kUnsureDash && latin(beside)) {
            reading.removeAt(i);
            return;
        }
    }
}

}  // namespace

void rulesReadAsDashes(Reading& reading, const QImage& line) {
    ruleBesideLatin(reading);
    const bool anyDash =
        std::ranges::any_of(reading, [](const ReadChar& c) { return dashLike(c.c) && c.placed(); });
    if (!anyDash || line.height() < 8)
        return;
    const cv::Mat ink = inkOfLine(line), print = inkWithoutRules(line, kRuleAlong);
    auto column = [&](float share) {
        return std::clamp(int(share * float(ink.cols)), 0, ink.cols);
    };
    std::vector<bool> others(size_t(ink.cols), false);
    for (const ReadChar& c : reading)
        if (c.placed() && !dashLike(c.c) && !QChar::isSpace(c.c))
            std::fill(others.begin() + column(c.left), others.begin() + column(c.right), true);
    const std::optional<std::pair<int, int>> band = printBand(print, others);
    if (!band)
        return;
    for (qsizetype i = reading.size() - 1; i >= 0; --i) {
        const ReadChar& c = reading[i];
        if (!dashLike(c.c) || !c.placed() || column(c.right) <= column(c.left))
            continue;
        // The dash's own stroke; the rule only where its place holds nothing else.
        std::optional<int> row = strokeRow(print, column(c.left), column(c.right));
        if (!row)
            row = strokeRow(ink, column(c.left), column(c.right));
        if (row && (*row > band->second || *row < band->first))
            reading.removeAt(i);
    }
}

bool countableMark(char32_t c) {
    return c == '#' || c == '=' || c == '-' || c == '*' || c == '~' || c == '+' || c == '.';
}

void runsOfMarksCounted(Reading& reading, const QImage& line, char32_t mark) {
    // The run that ends the reading.
    qsizetype begin = reading.size();
    while (begin > 0 && reading[begin - 1].c == reading.back().c && reading[begin - 1].placed())
        --begin;
    if (reading.isEmpty()
            ? !countableMark(mark)
            : !countableMark(reading.back().c) || (begin > 0 && reading.size() - begin < 2))
        return;
    const cv::Mat ink = inkOfLine(line);
    if (ink.cols < 2)
        return;
    const int from = begin < reading.size()
                         ? std::clamp(int(reading[begin].left * float(ink.cols)), 0, ink.cols - 1)
                         : 0;
    const std::vector<std::pair<int, int>> marks = marksAlong(ink, from, ink.cols);
    if (qsizetype(marks.size()) <= reading.size() - begin)
        return;
    const char32_t c = reading.isEmpty() ? mark : reading.back().c;
    float sure = reading.isEmpty() ? 0.5f : 1.0f;
    for (qsizetype k = begin; k < reading.size(); ++k)
        sure = std::min(sure, reading[k].confidence);
    reading.remove(begin, reading.size() - begin);
    for (const auto& [left, right] : marks)
        reading.append(
            ReadChar{c, sure, {}, float(left) / float(ink.cols), float(right) / float(ink.cols)});
}

QRect firstMarksOfARun(const QImage& line) {
    const cv::Mat ink = inkOfLine(line);
    if (ink.cols < 2)
        return {};
    const std::vector<std::pair<int, int>> marks = marksAlong(ink, 0, ink.cols);
    if (marks.size() < kMarksToName + 1)
        return {};
    const int pitch = marks[1].first - marks[0].first;
    const int left = std::max(0, marks.front().first - pitch);
    const int right = std::min(ink.cols, marks[kMarksToName - 1].second + pitch);
    return QRect(left, 0, right - left, line.height());
}

void bulletAsPrinted(Reading& reading, const QImage& line) {
    // The recognizer reads a bullet (•) as the middle dot (·), which it knows from names
    // (约翰·史密斯): a dot starting the line as large as a bullet is the bullet.
    const bool readAsDot = !reading.isEmpty() && reading.front().c == U'·';
    if (reading.isEmpty() || !reading.front().placed() ||
        (bulletLike(reading.front().c) && !readAsDot) || line.height() < 8)
        return;
    const cv::Mat ink = inkOfLine(line);
    const int h = ink.rows;
    auto inked = [&](int x) { return cv::countNonZero(ink.col(x)) > 0; };
    int x0 = 0;
    while (x0 < ink.cols && !inked(x0))
        ++x0;
    int x1 = x0;
    while (x1 < ink.cols && inked(x1))
        ++x1;
    int next = x1;
    while (next < ink.cols && !inked(next))
        ++next;
    if (x0 >= ink.cols || next >= ink.cols || next - x1 < kBulletGap * h ||
        x1 - x0 > kBulletSize * h || (!readAsDot && reading.front().left * ink.cols < x1))
        return;
    const cv::Mat mark = ink.colRange(x0, x1);
    std::vector<cv::Point> points;
    cv::findNonZero(mark, points);
    const cv::Rect bounds = cv::boundingRect(points);
    const double middle = bounds.y + bounds.height / 2.0;
    const bool dash = bounds.width >= kDashShape * bounds.height;
    // A round or square mark (a comma set in the middle of its cell has a tail).
    const bool even =
        bounds.width <= kEven * bounds.height && bounds.height <= kEven * bounds.width;
    if (bounds.height > kBulletSize * h || std::max(bounds.width, bounds.height) < kDot * h ||
        std::abs(middle - h / 2.0) > kBulletMiddle * h || !(dash || even))
        return;
    if (readAsDot) {
        // The read dot is where the mark is, and large: a bullet, of whatever filled shape.
        if (reading.front().right * ink.cols >= x0 && reading.front().left * ink.cols <= x1 &&
            std::min(bounds.width, bounds.height) >= kBulletDot * h &&
            double(cv::countNonZero(mark)) >= kFilled * bounds.area())
            reading.front().c = U'•';
        return;
    }
    reading.prepend(ReadChar{
        shapeOf(mark), 0.5f, {}, float(x0) / float(ink.cols), float(x1) / float(ink.cols)});
}

void marksAsPrinted(Reading& reading, const QImage& line) {
    cv::Mat ink;
    for (qsizetype i = 1; i + 1 < reading.size(); ++i) {
        ReadChar& c = reading[i];
        const ReadChar& before = reading[i - 1];
        const ReadChar& after = reading[i + 1];
        if (!(semicolon(c.c) || quotation(c.c)) || !isHan(before.c) || !isHan(after.c) ||
            !before.placed() || !after.placed())
            continue;
        if (ink.empty())
            ink = inkOfLine(line);
        // The mark's own ink lies between its neighbours' middles.
        const double from = (before.left + before.right) / 2, to = (after.left + after.right) / 2;
        if (piecesOfTheMark(ink, from, to) == 1)
            c.c = U'，';
    }
}

}  // namespace moye
