#include "engine/LineCrop.h"

#include "engine/Geometry.h"
#include "engine/PaddleOcr.h"
#include "engine/TextLayout.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace moye {
namespace {

// How far an edge may move out, as a share of the line's height: enough for the top
// strokes of a character (a dot or a stroke over a box), short of the next line on a
// page set with no gap between lines.
constexpr double kReach = 0.4;
// Blank rows kept on a moved edge, as a share of the line's height: the recognizer was
// trained on lines with a little paper around them.
constexpr double kEdgeMargin = 0.05;

}  // namespace

QImage cropLine(const QImage& picture, const QPolygonF& corners) {
    if (corners.size() < 4)
        return PaddleOcr::crop(picture, TextBox{corners});
    const double height =
        std::max(distance(corners[0], corners[3]), distance(corners[1], corners[2]));
    const double width =
        std::max(distance(corners[0], corners[1]), distance(corners[3], corners[2]));
    if (height < 4 || height >= PaddleOcr::kColumnShape * width)
        return PaddleOcr::crop(picture, TextBox{corners});
    // The region with room above and below, straightened as the region itself would be.
    const QPointF left = (corners[3] - corners[0]) / distance(corners[0], corners[3]);
    const QPointF right = (corners[2] - corners[1]) / distance(corners[1], corners[2]);
    const double reach = kReach * height;
    QPolygonF wide = corners;
    wide[0] -= left * reach;
    wide[1] -= right * reach;
    wide[2] += right * reach;
    wide[3] += left * reach;
    // Never turned as a column would be: with the room added a small square region (a
    // page number in a table of contents) is as tall as a column.
    const QImage straight = PaddleOcr::straightened(picture, wide);

    cv::Mat grey, ink;
    const cv::Mat rgb(straight.height(), straight.width(), CV_8UC3,
                      const_cast<uchar*>(straight.constBits()), size_t(straight.bytesPerLine()));
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::threshold(grey, ink, 0, 1, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    std::vector<int> rowInk(size_t(ink.rows));
    for (int y = 0; y < ink.rows; ++y)
        rowInk[size_t(y)] = cv::countNonZero(ink.row(y));
    // A row with a stroke in it (not a speck of grain).
    auto inked = [&](int y) { return rowInk[size_t(y)] >= 2; };

    const double scale = straight.height() / (height + 2 * reach);
    int top = std::clamp(int(std::lround(reach * scale)), 0, straight.height());
    int bottom = std::clamp(int(std::lround((reach + height) * scale)), top, straight.height());
    // Moves an edge out over the inked rows beyond it; it stays where it was when the ink
    // runs on to the end of the reach (that is the next line, not a cut stroke).
    auto moveOut = [&](int edge, int step, int limit) {
        int y = edge;
        while (y != limit && inked(y))
            y += step;
        return y == limit ? edge : y;
    };
    const int newTop = top > 0 && inked(top) ? moveOut(top - 1, -1, -1) + 1 : top;
    const int newBottom = bottom < straight.height() && inked(bottom - 1)
                              ? moveOut(bottom, 1, straight.height())
                              : bottom;
    if (newTop == top && newBottom == bottom)
        return PaddleOcr::crop(picture, TextBox{corners});
    const int margin = std::max(1, int(std::lround(height * kEdgeMargin)));
    top = newTop < top ? std::max(0, newTop - margin) : top;
    bottom = newBottom > bottom ? std::min(straight.height(), newBottom + margin) : bottom;
    return straight.copy(0, top, straight.width(), std::max(1, bottom - top));
}

cv::Mat inkOfLine(const QImage& line) {
    const QImage grey = line.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    cv::Mat ink;
    cv::threshold(view, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    return ink;
}

cv::Mat inkWithoutRules(const QImage& line, double longest) {
    cv::Mat ink = inkOfLine(line);
    const int rule = int(longest * ink.rows);
    for (int y = 0; y < ink.rows; ++y) {
        uchar* row = ink.ptr<uchar>(y);
        for (int x = 0; x < ink.cols;) {
            int end = x;
            while (end < ink.cols && row[end])
                ++end;
            if (end - x >= rule)
                std::fill(row + x, row + end, uchar(0));
            x = std::max(end, x + 1);
        }
    }
    return ink;
}

}  // namespace moye
