#include "engine/MarkShapes.h"

#include "engine/HanScript.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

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

// Pieces of ink of the mark between two places along the line (shares of its width): the
// run of inked columns there nearest its middle, between blank columns.
int piecesOfTheMark(const cv::Mat& ink, double from, double to) {
    const int lo = std::clamp(int(from * ink.cols), 0, ink.cols - 1);
    const int hi = std::clamp(int(to * ink.cols), lo, ink.cols - 1);
    auto inked = [&](int x) { return cv::countNonZero(ink.col(x)) > 0; };
    const int middle = (lo + hi) / 2;
    int x = middle;
    for (int d = 0; x >= lo && x <= hi && !inked(x); ++d)
        x = d % 2 ? middle - (d + 1) / 2 : middle + (d + 1) / 2;
    if (x < lo || x > hi)
        return 0;
    int x0 = x, x1 = x + 1;
    while (x0 > 0 && inked(x0 - 1))
        --x0;
    while (x1 < ink.cols && inked(x1))
        ++x1;
    cv::Mat labels, stats, centroids;
    const int n =
        cv::connectedComponentsWithStats(ink.colRange(x0, x1), labels, stats, centroids, 8);
    const double speck = kSpeck * ink.rows * ink.rows;
    int pieces = 0;
    for (int i = 1; i < n; ++i)
        pieces += stats.at<int>(i, cv::CC_STAT_AREA) >= speck;
    return pieces;
}

}  // namespace

void marksAsPrinted(Reading& reading, const QImage& line) {
    cv::Mat ink;
    for (qsizetype i = 1; i + 1 < reading.size(); ++i) {
        ReadChar& c = reading[i];
        const ReadChar& before = reading[i - 1];
        const ReadChar& after = reading[i + 1];
        if (!(semicolon(c.c) || quotation(c.c)) || !isHan(before.c) || !isHan(after.c) ||
            !before.placed() || !after.placed())
            continue;
        if (ink.empty()) {
            const QImage grey = line.convertToFormat(QImage::Format_Grayscale8);
            const cv::Mat view(grey.height(), grey.width(), CV_8UC1,
                               const_cast<uchar*>(grey.constBits()), size_t(grey.bytesPerLine()));
            cv::threshold(view, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
        }
        // The mark's own ink lies between its neighbours' middles.
        const double from = (before.left + before.right) / 2, to = (after.left + after.right) / 2;
        if (piecesOfTheMark(ink, from, to) == 1)
            c.c = U'，';
    }
}

}  // namespace moye
