#include "engine/ColumnLine.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace moye {

// The column is cut at the blank rows between its characters, pieces that together are
// no taller than a character (the strokes of 二, 三) stay together, and the characters are
// set side by side.
cv::Mat uprightLine(const cv::Mat& column) {
    cv::Mat grey, ink;
    cv::cvtColor(column, grey, cv::COLOR_RGB2GRAY);
    cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    std::vector<int> rows(size_t(ink.rows), 0);
    int inkLeft = ink.cols, inkRight = -1;
    for (int y = 0; y < ink.rows; ++y) {
        const uchar* line = ink.ptr<uchar>(y);
        for (int x = 0; x < ink.cols; ++x) {
            if (line[x]) {
                ++rows[size_t(y)];
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
        }
    }
    cv::Mat turned;
    cv::rotate(column, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    if (inkRight < inkLeft)
        return turned;
    const int inkWidth = inkRight - inkLeft + 1;
    // Runs of rows with ink, [top, bottom).
    std::vector<std::pair<int, int>> pieces;
    for (int y = 0; y < ink.rows; ++y) {
        if (!rows[size_t(y)])
            continue;
        if (!pieces.empty() && pieces.back().second == y)
            pieces.back().second = y + 1;
        else
            pieces.emplace_back(y, y + 1);
    }
    std::vector<std::pair<int, int>> characters;
    for (const auto& piece : pieces) {
        if (!characters.empty() && piece.second - characters.back().first <= 1.15 * inkWidth)
            characters.back().second = piece.second;
        else
            characters.push_back(piece);
    }
    int tallest = 0;
    for (const auto& [top, bottom] : characters)
        tallest = std::max(tallest, bottom - top);
    if (characters.size() < 2 || tallest > 1.6 * inkWidth)
        return turned;

    const int margin = std::max(2, inkWidth / 6);
    std::vector<int> gaps{margin};
    int width = margin + inkWidth;
    for (size_t i = 1; i < characters.size(); ++i) {
        const int gap = std::clamp(characters[i].first - characters[i - 1].second,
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
        const auto [top, bottom] = characters[i];
        const cv::Rect from(inkLeft, top, inkWidth, bottom - top);
        cv::Rect to(x, (height - from.height) / 2, from.width, from.height);
        // A small mark (，。、) stands at the foot of a horizontal line, left in its cell.
        const cv::Rect extent = cv::boundingRect(ink(from));
        if (2 * extent.width < inkWidth && 2 * extent.height < inkWidth) {
            const cv::Rect mark = extent + from.tl();
            to =
                cv::Rect(x + inkWidth / 8, margin + tallest - mark.height, mark.width, mark.height);
            column(mark).copyTo(line(to));
        } else {
            column(from).copyTo(line(to));
        }
        x += inkWidth;
    }
    return line;
}

}  // namespace moye
