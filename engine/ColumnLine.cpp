#include "engine/ColumnLine.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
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

// Distance of each row of [top, bottom) from the nearest ink, capped (0 on ink).
std::vector<int> inkClearance(const std::vector<Span>& pieces, int top, int bottom) {
    constexpr int kFar = 6;
    std::vector<int> clearance(size_t(bottom - top), kFar);
    for (const Span& p : pieces)
        for (int y = std::max(top, p.top - kFar); y < std::min(bottom, p.bottom + kFar); ++y) {
            const int d = y < p.top ? p.top - y : y >= p.bottom ? y - p.bottom + 1 : 0;
            int& c = clearance[size_t(y - top)];
            c = std::min(c, d);
        }
    return clearance;
}

// A grid of cells over the rows from `top`: where its cell ends fall.
struct GridFit {
    int onInk = 0, ends = 0;
    double clear = 0;  // mean clearance of the ends
    double pitch = 0, start = 0;
};

GridFit gridFit(const std::vector<int>& clearance, int top, int bottom, double pitch,
                double start) {
    GridFit fit{0, 0, 0, pitch, start};
    for (double y = top + start; y < bottom; y += pitch) {
        const int c = clearance[size_t(int(y) - top)];
        fit.onInk += c == 0;
        fit.clear += c;
        ++fit.ends;
    }
    if (fit.ends > 0)
        fit.clear /= fit.ends;
    return fit;
}

// Fewer cell ends on ink, then farther from it.
bool fitsBetter(const GridFit& fit, const GridFit& than) {
    return fit.onInk < than.onInk || (fit.onInk == than.onInk && fit.clear > than.clear);
}

// The best of every pitch and start tried; nullopt where the column is too short for
// three cell ends.
std::optional<GridFit> bestGrid(const std::vector<int>& clearance, int top, int bottom,
                                int inkWidth) {
    std::optional<GridFit> best;
    for (double pitch = kLeastPitch * inkWidth; pitch <= kMostPitch * inkWidth;
         pitch += kPitchStep) {
        for (double start = 0; start < pitch; start += kStartStep) {
            const GridFit fit = gridFit(clearance, top, bottom, pitch, start);
            if (fit.ends >= 3 && (!best || fitsBetter(fit, *best)))
                best = fit;
        }
    }
    return best;
}

// The pieces whose middles fall in one cell of the grid make one character.
std::vector<Character> joinedInCells(const std::vector<Span>& pieces, const GridFit& grid,
                                     int top) {
    auto cellOf = [&](double y) { return long(std::floor((y - top - grid.start) / grid.pitch)); };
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
    return out;
}

// Columns are set on a grid: every character and every mark has a cell of its own, one
// pitch long, and the cells meet in blank rows. The pitch (from about a character's height
// to 1.6 times it) and the start of the cells are those whose cell ends fall on ink least,
// and farthest from it. Where no grid fits nearly everywhere the column is taken as set
// without one (empty).
std::vector<Character> joinedByCell(const std::vector<Span>& pieces, int inkWidth) {
    const int top = pieces.front().top, bottom = pieces.back().bottom;
    const std::optional<GridFit> grid =
        bestGrid(inkClearance(pieces, top, bottom), top, bottom, inkWidth);
    if (!grid || grid->onInk * kMisfitsIn > grid->ends)
        return {};
    std::vector<Character> out = joinedInCells(pieces, *grid, top);
    const bool spansTwoCells = std::ranges::any_of(
        out, [&](const Character& c) { return c.ink.height() > kTallerThanCell * grid->pitch; });
    if (spansTwoCells)
        return {};
    return out;
}

// The runs of inked rows of a column's ink mask, and the ink's extent across the column
// (right < left: no ink at all).
struct InkRows {
    std::vector<Span> pieces;
    int left = 0, right = -1;  // inclusive
};

InkRows inkRows(const cv::Mat& ink) {
    InkRows found{{}, ink.cols, -1};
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
        found.left = std::min(found.left, left);
        found.right = std::max(found.right, right);
        const Span row{y, y + 1, left, right + 1};
        if (!found.pieces.empty() && found.pieces.back().bottom == y)
            found.pieces.back() |= row;
        else
            found.pieces.push_back(row);
    }
    return found;
}

// Where the characters go in the line: every character's cell is the ink's width across.
struct LineGeometry {
    int inkLeft = 0, inkWidth = 0;
    int tallest = 0;  // the tallest character's height
    int margin = 0;
};

// The space before each character: the margin before the first, the gap as printed
// (within bounds) before the others.
std::vector<int> gapsBefore(const std::vector<Character>& characters, const LineGeometry& g) {
    std::vector<int> gaps{g.margin};
    for (size_t i = 1; i < characters.size(); ++i)
        gaps.push_back(std::clamp(characters[i].ink.top - characters[i - 1].ink.bottom,
                                  std::max(2, g.inkWidth / kLeastGapDivisor),
                                  std::max(2, int(kMostGap * g.inkWidth))));
    return gaps;
}

// Copies one character from the column into its cell of the line, starting at `x`.
void setCharacter(const cv::Mat& column, cv::Mat& line, const Character& character, int x,
                  const LineGeometry& g) {
    const Span& c = character.ink;
    const bool mark = 2 * c.width() < g.inkWidth && 2 * c.height() < g.inkWidth;
    if (mark) {
        // A mark stands as in a horizontal line: one of one piece (，。、) at the
        // foot, left in its cell, one of pieces above each other (：；) in the middle.
        const cv::Rect from(c.left, c.top, c.width(), c.height());
        const int y = character.pieces > 1 ? (line.rows - from.height) / 2
                                           : g.margin + g.tallest - from.height;
        column(from).copyTo(
            line(cv::Rect(x + g.inkWidth / kMarkIndentDivisor, y, from.width, from.height)));
    } else {
        const cv::Rect from(g.inkLeft, c.top, g.inkWidth, c.height());
        column(from).copyTo(
            line(cv::Rect(x, (line.rows - from.height) / 2, from.width, from.height)));
    }
}

// The characters side by side on the column's paper colour (the mean off the ink).
cv::Mat sideBySide(const cv::Mat& column, const cv::Mat& ink,
                   const std::vector<Character>& characters, const LineGeometry& g) {
    const std::vector<int> gaps = gapsBefore(characters, g);
    int width = g.margin;
    for (const int gap : gaps)
        width += gap + g.inkWidth;
    const int height = g.tallest + 2 * g.margin;
    cv::Mat paper;
    cv::bitwise_not(ink, paper);
    cv::Mat line(height, width, column.type(), cv::mean(column, paper));
    int x = 0;
    for (size_t i = 0; i < characters.size(); ++i) {
        x += gaps[i];
        setCharacter(column, line, characters[i], x, g);
        x += g.inkWidth;
    }
    return line;
}

}  // namespace

// The column is cut into characters at its blank rows, and the characters are set side
// by side.
CharacterLine charactersSideBySide(const cv::Mat& column) {
    cv::Mat grey, ink;
    cv::cvtColor(column, grey, cv::COLOR_RGB2GRAY);
    cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    const InkRows rows = inkRows(ink);
    if (rows.right < rows.left)
        return {};
    const int inkWidth = rows.right - rows.left + 1;
    // A mark (，：) near a character is no part of it, though both together may be no
    // taller than one character: where the column keeps a grid, its cells tell them apart.
    std::vector<Character> characters = joinedByCell(rows.pieces, inkWidth);
    if (characters.empty())
        characters = joinedWhileCharacterHigh(rows.pieces, inkWidth);
    int tallest = 0;
    for (const Character& c : characters)
        tallest = std::max(tallest, c.ink.height());
    if (characters.size() < 2 || tallest > kUncuttable * inkWidth)
        return {};

    const LineGeometry geometry{.inkLeft = rows.left,
                                .inkWidth = inkWidth,
                                .tallest = tallest,
                                .margin = std::max(2, inkWidth / kMarginDivisor)};
    CharacterLine out{sideBySide(column, ink, characters, geometry), {}};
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
