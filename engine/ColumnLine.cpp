#include "engine/ColumnLine.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace moye {
namespace {

// A run of rows with ink, [top, bottom), and the ink's extent across the column,
// [left, right).
struct Span {
    int top = 0, bottom = 0, left = 0, right = 0;
    int height() const { return bottom - top; }
    int width() const { return right - left; }
    double centre() const { return (top + bottom) / 2.0; }
    Span& operator|=(const Span& s) {
        top = std::min(top, s.top);
        bottom = std::max(bottom, s.bottom);
        left = std::min(left, s.left);
        right = std::max(right, s.right);
        return *this;
    }
};

struct Character {
    Span ink;
    int pieces = 0;
};

// Every figure here is in widths of the column's ink (a character's width).
// Pieces that together are no taller than this make one character (the strokes of 二, 三).
constexpr double kCharacterHeight = 1.15;
// A column's grid: the pitch of its cells is tried from a little under a character's
// height to the widest spacing of print, in steps of a tenth of a pixel, its start in half
// pixels; a grid fits when at most one end of a cell in ten falls on ink.
constexpr double kLeastPitch = 0.9;
constexpr double kMostPitch = 1.6;
constexpr double kPitchStep = 0.1;
constexpr double kStartStep = 0.5;
constexpr int kMisfitsIn = 10;
// A character taller than this many pitches spans two cells: the grid is wrong.
constexpr double kTallerThanCell = 1.2;
// A column with a character this much taller than wide cannot be cut apart.
constexpr double kUncuttable = 1.6;
// The line the characters are set in: a margin of a sixth of a character around it, gaps
// between characters as printed but kept between a tenth and two fifths of a character,
// a mark set an eighth of a character into its cell.
constexpr int kMarginDivisor = 6;
constexpr int kLeastGapDivisor = 10;
constexpr double kMostGap = 0.4;
constexpr int kMarkIndentDivisor = 8;

// Pieces that together are no taller than a character (the strokes of 二, 三) make one.
std::vector<Character> joinedWhileCharacterHigh(const std::vector<Span>& pieces, int inkWidth) {
    std::vector<Character> out;
    for (const Span& piece : pieces) {
        if (!out.empty() && piece.bottom - out.back().ink.top <= kCharacterHeight * inkWidth) {
            out.back().ink |= piece;
            ++out.back().pieces;
        } else {
            out.push_back({piece, 1});
        }
    }
    return out;
}

// Columns are set on a grid: every character and every mark has a cell of its own, one
// pitch long, and the cells meet in blank rows. The pitch (from about a character's height
// to 1.6 times it) and the start of the cells are those whose cell ends fall on ink least,
// and farthest from it. Where no grid fits nearly everywhere the column is taken as set
// without one (empty).
std::vector<Character> joinedByCell(const std::vector<Span>& pieces, int inkWidth) {
    // Distance of each row from the nearest ink, capped (0 on ink).
    const int top = pieces.front().top, bottom = pieces.back().bottom;
    constexpr int kFar = 6;
    std::vector<int> clearance(size_t(bottom - top), kFar);
    for (const Span& p : pieces)
        for (int y = std::max(top, p.top - kFar); y < std::min(bottom, p.bottom + kFar); ++y) {
            const int d = y < p.top ? p.top - y : y >= p.bottom ? y - p.bottom + 1 : 0;
            int& c = clearance[size_t(y - top)];
            c = std::min(c, d);
        }
    struct Fit {
        int onInk = 0, ends = 0;
        double clear = 0;  // mean clearance of the ends
        double pitch = 0, start = 0;
    } best;
    bool found = false;
    for (double pitch = kLeastPitch * inkWidth; pitch <= kMostPitch * inkWidth;
         pitch += kPitchStep) {
        for (double start = 0; start < pitch; start += kStartStep) {
            Fit fit{0, 0, 0, pitch, start};
            for (double y = top + start; y < bottom; y += pitch) {
                const int c = clearance[size_t(int(y) - top)];
                fit.onInk += c == 0;
                fit.clear += c;
                ++fit.ends;
            }
            if (fit.ends < 3)
                continue;
            fit.clear /= fit.ends;
            if (!found || fit.onInk < best.onInk ||
                (fit.onInk == best.onInk && fit.clear > best.clear)) {
                best = fit;
                found = true;
            }
        }
    }
    if (!found || best.onInk * kMisfitsIn > best.ends)
        return {};
    auto cellOf = [&](double y) { return long(std::floor((y - top - best.start) / best.pitch)); };

    std::vector<Character> out;
    long lastCell = 0;
    for (const Span& piece : pieces) {
        const long cell = cellOf(piece.centre());
        if (!out.empty() && cell == lastCell) {
            out.back().ink |= piece;
            ++out.back().pieces;
        } else {
            out.push_back({piece, 1});
        }
        lastCell = cell;
    }
    for (const Character& c : out)
        if (c.ink.height() > kTallerThanCell * best.pitch)
            return {};
    return out;
}

}  // namespace

// The column is cut into characters at its blank rows, and the characters are set side
// by side.
CharacterLine charactersSideBySide(const cv::Mat& column) {
    cv::Mat grey, ink;
    cv::cvtColor(column, grey, cv::COLOR_RGB2GRAY);
    cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    std::vector<Span> pieces;
    int inkLeft = ink.cols, inkRight = -1;
    for (int y = 0; y < ink.rows; ++y) {
        const uchar* line = ink.ptr<uchar>(y);
        int left = ink.cols, right = -1;
        for (int x = 0; x < ink.cols; ++x) {
            if (line[x]) {
                left = std::min(left, x);
                right = x;
            }
        }
        if (right < 0)
            continue;
        inkLeft = std::min(inkLeft, left);
        inkRight = std::max(inkRight, right);
        const Span row{y, y + 1, left, right + 1};
        if (!pieces.empty() && pieces.back().bottom == y)
            pieces.back() |= row;
        else
            pieces.push_back(row);
    }
    if (inkRight < inkLeft)
        return {};
    const int inkWidth = inkRight - inkLeft + 1;
    // A mark (，：) near a character is no part of it, though both together may be no
    // taller than one character: where the column keeps a grid, its cells tell them apart.
    std::vector<Character> characters = joinedByCell(pieces, inkWidth);
    if (characters.empty())
        characters = joinedWhileCharacterHigh(pieces, inkWidth);
    int tallest = 0;
    for (const Character& c : characters)
        tallest = std::max(tallest, c.ink.height());
    if (characters.size() < 2 || tallest > kUncuttable * inkWidth)
        return {};

    const int margin = std::max(2, inkWidth / kMarginDivisor);
    std::vector<int> gaps{margin};
    int width = margin + inkWidth;
    for (size_t i = 1; i < characters.size(); ++i) {
        const int gap = std::clamp(characters[i].ink.top - characters[i - 1].ink.bottom,
                                   std::max(2, inkWidth / kLeastGapDivisor),
                                   std::max(2, int(kMostGap * inkWidth)));
        gaps.push_back(gap);
        width += gap + inkWidth;
    }
    width += margin;
    const int height = tallest + 2 * margin;
    cv::Mat paper;
    cv::bitwise_not(ink, paper);
    cv::Mat line(height, width, column.type(), cv::mean(column, paper));
    int x = 0;
    for (size_t i = 0; i < characters.size(); ++i) {
        x += gaps[i];
        const Span& c = characters[i].ink;
        const bool mark = 2 * c.width() < inkWidth && 2 * c.height() < inkWidth;
        if (mark) {
            // A mark stands as in a horizontal line: one of one piece (，。、) at the
            // foot, left in its cell, one of pieces above each other (：；) in the middle.
            const cv::Rect from(c.left, c.top, c.width(), c.height());
            const int y = characters[i].pieces > 1 ? (height - from.height) / 2
                                                   : margin + tallest - from.height;
            column(from).copyTo(
                line(cv::Rect(x + inkWidth / kMarkIndentDivisor, y, from.width, from.height)));
        } else {
            const cv::Rect from(inkLeft, c.top, inkWidth, c.height());
            column(from).copyTo(
                line(cv::Rect(x, (height - from.height) / 2, from.width, from.height)));
        }
        x += inkWidth;
    }
    CharacterLine out{line, {}};
    for (const Character& c : characters)
        out.rows.emplace_back(c.ink.top, c.ink.bottom);
    return out;
}

cv::Mat uprightLine(const cv::Mat& column) {
    cv::Mat line = charactersSideBySide(column).line;
    if (line.empty())
        cv::rotate(column, line, cv::ROTATE_90_COUNTERCLOCKWISE);
    return line;
}

}  // namespace moye
