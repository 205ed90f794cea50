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

// Pieces that together are no taller than a character (the strokes of 二, 三) make one.
std::vector<Character> joinedWhileCharacterHigh(const std::vector<Span>& pieces, int inkWidth) {
    std::vector<Character> out;
    for (const Span& piece : pieces) {
        if (!out.empty() && piece.bottom - out.back().ink.top <= 1.15 * inkWidth) {
            out.back().ink |= piece;
            ++out.back().pieces;
        } else {
            out.push_back({piece, 1});
        }
    }
    return out;
}

// Columns are set on a grid: every character and every mark has a cell of its own, one
// pitch long. The pitch and where the cells start come from the pieces of a character's
// height (whole characters, their centres near their cells' centres); a line through them
// must fit nearly all of them, or the column is taken as set without a grid (empty).
std::vector<Character> joinedByCell(const std::vector<Span>& pieces, int inkWidth) {
    std::vector<double> anchors;
    for (const Span& p : pieces)
        if (p.height() >= 0.6 * inkWidth)
            anchors.push_back(p.centre());
    if (anchors.size() < 3)
        return {};
    std::vector<double> steps;
    for (size_t i = 1; i < anchors.size(); ++i) {
        const double step = anchors[i] - anchors[i - 1];
        if (step >= 0.8 * inkWidth && step <= 1.6 * inkWidth)
            steps.push_back(step);
    }
    if (steps.size() < 2)
        return {};
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    double pitch = steps[steps.size() / 2];
    // Least squares through (cell number, centre) refines pitch and start.
    double sk = 0, sc = 0, skk = 0, skc = 0;
    const double n = double(anchors.size());
    for (double c : anchors) {
        const double k = std::round((c - anchors.front()) / pitch);
        sk += k;
        sc += c;
        skk += k * k;
        skc += k * c;
    }
    if (n * skk - sk * sk <= 0)
        return {};
    pitch = (n * skc - sk * sc) / (n * skk - sk * sk);
    const double start = (sc - pitch * sk) / n;  // centre of the first anchor's cell
    if (pitch < 0.8 * inkWidth)
        return {};
    auto cellOf = [&](double y) { return std::lround((y - start) / pitch); };
    size_t fitting = 0;
    for (double c : anchors)
        if (std::abs(c - (start + double(cellOf(c)) * pitch)) <= 0.2 * pitch)
            ++fitting;
    if (fitting * 4 < anchors.size() * 3)
        return {};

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
        if (c.ink.height() > 1.2 * pitch)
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
    if (characters.size() < 2 || tallest > 1.6 * inkWidth)
        return {};

    const int margin = std::max(2, inkWidth / 6);
    std::vector<int> gaps{margin};
    int width = margin + inkWidth;
    for (size_t i = 1; i < characters.size(); ++i) {
        const int gap =
            std::clamp(characters[i].ink.top - characters[i - 1].ink.bottom,
                       std::max(2, inkWidth / 10), std::max(2, inkWidth * 2 / 5));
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
            column(from).copyTo(line(cv::Rect(x + inkWidth / 8, y, from.width, from.height)));
        } else {
            const cv::Rect from(inkLeft, c.top, inkWidth, c.height());
            column(from).copyTo(line(cv::Rect(x, (height - from.height) / 2, from.width,
                                              from.height)));
        }
        x += inkWidth;
    }
    return {line, int(characters.size())};
}

cv::Mat uprightLine(const cv::Mat& column) {
    cv::Mat line = charactersSideBySide(column).line;
    if (line.empty())
        cv::rotate(column, line, cv::ROTATE_90_COUNTERCLOCKWISE);
    return line;
}

}  // namespace moye
