#pragma once

#include <opencv2/core/mat.hpp>

#include <utility>
#include <vector>

namespace moye {

// A column (an RGB picture taller than wide) laid out as a line of upright characters,
// read left to right: the recognizer was trained on horizontal lines, and a column merely
// turned on its side gives it every character on its side, which it reads far worse
// (measured: commas as semicolons, 兩 as 雨). A column whose characters touch cannot be
// cut: it comes back turned instead.
cv::Mat uprightLine(const cv::Mat& column);
struct CharacterLine {
    cv::Mat line;  // empty where the column cannot be cut
    // Where each of its characters and marks stands in the column: the ink's first row and
    // the row after it.
    std::vector<std::pair<int, int>> rows;
    int characters() const { return int(rows.size()); }
};
// The same line with the number of characters it holds.
CharacterLine charactersSideBySide(const cv::Mat& column);

}  // namespace moye
