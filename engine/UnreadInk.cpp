#include "engine/UnreadInk.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace moye {
namespace {

// Ink this close to a region (a share of its shorter side) is taken as the region's own:
// strokes a tight region cuts off.
constexpr double kNearRegion = 0.1;
// Marks of one run stand less than this apart (in lines' heights): a word space of code
// set small (I: *** before a line) is most of a line box's height.
constexpr double kMarkGap = 1.0;
// The parts of one mark stand less than this apart (in lines' heights).
constexpr double kPartsGap = 0.35;
// A run shorter than this (in lines' heights) is a mark or two: a stray dot, a bullet.
constexpr double kShortestRun = 2.0;
// A run higher than this is no line of print (a picture, a drawing).
constexpr double kHighestRun = 1.2;
// Thinner than this is a rule or an underline, not marks.
constexpr double kThinnestRun = 0.15;
// A run of print is made of at least this many separate marks.
constexpr int kFewestMarks = 3;

cv::Mat inkOutside(const QImage& grey, int threshold, const std::vector<TextBox>& regions) {
    cv::Mat ink(grey.height(), grey.width(), CV_8U);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        uchar* out = ink.ptr<uchar>(y);
        for (int x = 0; x < grey.width(); ++x)
            out[x] = line[x] < threshold ? 255 : 0;
    }
    for (const TextBox& region : regions) {
        const QRectF r = region.corners.boundingRect();
        const double grow = kNearRegion * std::min(r.width(), r.height());
        const QRect near = r.adjusted(-grow, -grow, grow, grow)
                               .toAlignedRect()
                               .intersected(QRect(0, 0, grey.width(), grey.height()));
        if (!near.isEmpty())
            ink(cv::Rect(near.x(), near.y(), near.width(), near.height())).setTo(0);
    }
    return ink;
}

// The ink's bounds within r (r itself when it holds none).
cv::Rect inkBounds(const cv::Mat& ink, const cv::Rect& r) {
    std::vector<cv::Point> points;
    cv::findNonZero(ink(r), points);
    return points.empty() ? r : cv::boundingRect(points) + r.tl();
}

// A stretch too high to be one line (a line beside a formula's two stacked cases, run
// together with them): parted at its blank columns, and the pieces joined left to right
// while together no higher than a line and near enough to be one run.
std::vector<cv::Rect> linesWithin(const cv::Mat& ink, const cv::Rect& r, double printHeight) {
    cv::Mat profile;
    cv::reduce(ink(r), profile, 0, cv::REDUCE_MAX);
    std::vector<cv::Rect> pieces;
    for (int x = 0; x < r.width;) {
        if (profile.at<uchar>(0, x) == 0) {
            ++x;
            continue;
        }
        const int from = x;
        while (x < r.width && profile.at<uchar>(0, x) != 0)
            ++x;
        pieces.push_back(inkBounds(ink, cv::Rect(r.x + from, r.y, x - from, r.height)));
    }
    std::vector<cv::Rect> lines;
    for (const cv::Rect& piece : pieces) {
        if (!lines.empty()) {
            const cv::Rect together = lines.back() | piece;
            if (piece.x - lines.back().br().x < kMarkGap * printHeight &&
                together.height <= kHighestRun * printHeight) {
                lines.back() = together;
                continue;
            }
        }
        lines.push_back(piece);
    }
    return lines;
}

// A leading mark stands within this many line heights of its line's text.
constexpr double kLeadReach = 1.5;
// It is at most this share of the line's height wide and high, at least kLeadDot, and its
// middle within kLeadMiddle of the line's middle.
constexpr double kLeadSize = 0.6;
constexpr double kLeadDot = 0.12;
constexpr double kLeadMiddle = 0.2;
// Specks smaller than this share of the line's height squared are grain, not marks.
constexpr double kLeadSpeck = 0.004;
// Room kept before the mark, in line heights.
constexpr double kLeadRoom = 0.2;

// The one mark in an area of the page, ignoring grain; none when there are several.
std::optional<cv::Rect> oneMark(const cv::Mat& ink, double lineHeight) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8);
    std::optional<cv::Rect> mark;
    for (int i = 1; i < count; ++i) {
        if (stats.at<int>(i, cv::CC_STAT_AREA) < kLeadSpeck * lineHeight * lineHeight)
            continue;
        if (mark)
            return std::nullopt;
        mark = cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                        stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    }
    return mark;
}

// How far left of a row's region its leading mark begins (0 when it has none).
double leadingMark(const cv::Mat& page, int threshold, const QRect& row,
                   const std::vector<TextBox>& regions) {
    const double h = row.height();
    const QRect area =
        QRect(int(row.left() - kLeadReach * h), row.top(), int(kLeadReach * h), row.height())
            .intersected(QRect(0, 0, page.cols, page.rows));
    if (area.width() < 2 || std::ranges::any_of(regions, [&](const TextBox& r) {
            return r.corners.boundingRect().toAlignedRect().intersects(area);
        }))
        return 0;
    cv::Mat ink;
    cv::threshold(page(cv::Rect(area.x(), area.y(), area.width(), area.height())), ink,
                  threshold - 1, 255, cv::THRESH_BINARY_INV);
    const std::optional<cv::Rect> mark = oneMark(ink, h);
    if (!mark || mark->x == 0 || std::max(mark->width, mark->height) > kLeadSize * h ||
        std::max(mark->width, mark->height) < kLeadDot * h ||
        std::abs(mark->y + mark->height / 2.0 - h / 2.0) > kLeadMiddle * h)
        return 0;
    return area.width() - mark->x + kLeadRoom * h;
}

// A stroke a row's region ends in the middle of (a hyphen ending the line: debian- read
// debian) reaches at most this many line heights past the end, is no higher than the
// line, and has its middle within the line's height.
constexpr double kCutReach = 0.6;
// Room kept after the stroke, in line heights.
constexpr double kCutRoom = 0.1;

// How far right of a row's region the ink its end cuts through reaches (0 when it cuts
// through none).
double inkCutAtTheEnd(const cv::Mat& page, int threshold, const QRect& row,
                      const std::vector<TextBox>& regions) {
    const double h = row.height();
    const int inside = std::max(1, row.height() / 2);
    const QRect area =
        QRect(row.right() + 1 - inside, row.top(), inside + int(kCutReach * h), row.height())
            .intersected(QRect(0, 0, page.cols, page.rows));
    const QRect beyond(row.right() + 1, row.top(), area.right() - row.right(), row.height());
    if (area.width() <= inside || std::ranges::any_of(regions, [&](const TextBox& r) {
            return r.corners.boundingRect().toAlignedRect().intersects(beyond);
        }))
        return 0;
    cv::Mat ink, labels, stats, centroids;
    cv::threshold(page(cv::Rect(area.x(), area.y(), area.width(), area.height())), ink,
                  threshold - 1, 255, cv::THRESH_BINARY_INV);
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8);
    double reach = 0;
    for (int i = 1; i < count; ++i) {
        const int left = stats.at<int>(i, cv::CC_STAT_LEFT);
        const int right = left + stats.at<int>(i, cv::CC_STAT_WIDTH);  // past its last column
        const int top = stats.at<int>(i, cv::CC_STAT_TOP);
        const int height = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        // Across the end, not touching the cut-out's top or bottom (no stroke of a rule or
        // a picture passing by), and ending before the cut-out's far end.
        if (left < inside && right > inside && right < area.width() && top > 0 &&
            top + height < area.height() && std::abs(top + height / 2.0 - h / 2.0) < h / 4)
            reach = std::max(reach, right - inside + kCutRoom * h);
    }
    return reach;
}

// Rows lengthened at their start, or at their end, by how far `reachOf` finds what belongs
// to them beside them.
template <typename Reach>
void rowsLengthened(const QImage& grey, int threshold, std::vector<TextBox>& regions, bool atEnd,
                    Reach reachOf) {
    const cv::Mat page(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    std::vector<double> reach(regions.size(), 0);
    for (size_t i = 0; i < regions.size(); ++i) {
        const QPolygonF& q = regions[i].corners;
        const QRectF b = q.boundingRect();
        if (q.size() == 4 && b.width() >= 2 * b.height() && b.height() >= 8)
            reach[i] = reachOf(page, threshold, b.toAlignedRect(), regions);
    }
    for (size_t i = 0; i < regions.size(); ++i) {
        if (reach[i] <= 0)
            continue;
        QPolygonF& q = regions[i].corners;
        const QPointF along = q[1] - q[0];
        const QPointF step = along / std::hypot(along.x(), along.y()) * reach[i];
        if (atEnd) {
            q[1] += step;
            q[2] += step;
        } else {
            q[0] -= step;
            q[3] -= step;
        }
    }
}

}  // namespace

void takeInInkCutAtTheEnd(const QImage& grey, int threshold, std::vector<TextBox>& regions) {
    rowsLengthened(grey, threshold, regions, true, inkCutAtTheEnd);
}

void takeInLeadingMarks(const QImage& grey, int threshold, std::vector<TextBox>& regions) {
    rowsLengthened(grey, threshold, regions, false, leadingMark);
}

namespace {

// Dots in a row: an ellipsis on a line of its own (a listing's output left out, ...), which
// the detector passes over. Three dots or more, each at most this share of a line's height
// and at least kSmallestDot (grain is smaller), alike in size, on one level and at one pitch.
constexpr double kLargestDot = 0.25;
constexpr double kSmallestDot = 0.05;
constexpr double kDotsLevel = 0.1;   // of a line's height: the dots' middles differ no more
constexpr double kDotsPitch = 0.25;  // each step differs no more from the mean step
constexpr double kDotsAlike = 2.5;   // the largest dot's area against the smallest's
constexpr int kMostDots = 12;
constexpr double kDotsLineAbove = 0.6;
constexpr double kDotsLineBelow = 0.15;

// How many dots the ink is, 0 when it is anything else.
int dotsOf(const cv::Mat& ink, double printHeight) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8) - 1;
    if (count < kFewestMarks || count > kMostDots)
        return 0;
    std::vector<cv::Point2d> middles;
    int smallest = INT_MAX, largest = 0;
    for (int i = 1; i <= count; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        if (std::max(w, h) > kLargestDot * printHeight ||
            std::min(w, h) < kSmallestDot * printHeight)
            return 0;
        smallest = std::min(smallest, stats.at<int>(i, cv::CC_STAT_AREA));
        largest = std::max(largest, stats.at<int>(i, cv::CC_STAT_AREA));
        middles.emplace_back(centroids.at<double>(i, 0), centroids.at<double>(i, 1));
    }
    if (largest > kDotsAlike * smallest)
        return 0;
    std::sort(middles.begin(), middles.end(),
              [](const cv::Point2d& a, const cv::Point2d& b) { return a.x < b.x; });
    const auto [low, high] =
        std::minmax_element(middles.begin(), middles.end(),
                            [](const cv::Point2d& a, const cv::Point2d& b) { return a.y < b.y; });
    if (high->y - low->y > kDotsLevel * printHeight)
        return 0;
    const double step = (middles.back().x - middles.front().x) / double(middles.size() - 1);
    for (size_t k = 1; k < middles.size(); ++k)
        if (std::abs(middles[k].x - middles[k - 1].x - step) > kDotsPitch * step)
            return 0;
    return count;
}

}  // namespace

int dotsInARow(const QImage& grey, int threshold, const QRect& area, double printHeight) {
    const QRect inside = area.intersected(grey.rect());
    if (inside.isEmpty())
        return 0;
    const cv::Mat page(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    return dotsOf(
        page(cv::Rect(inside.x(), inside.y(), inside.width(), inside.height())) < threshold,
        printHeight);
}

QList<QRect> inkOutsideRegions(const QImage& grey, int threshold,
                               const std::vector<TextBox>& regions, double printHeight) {
    QList<QRect> runs;
    if (grey.isNull() || printHeight < 4)
        return runs;
    const cv::Mat ink = inkOutside(grey, threshold, regions);
    if (cv::countNonZero(ink) == 0)
        return runs;
    // Marks a little apart on one line run together into one stretch, and so do the parts
    // of one mark (the two bars of =).
    cv::Mat joined;
    const int gap = std::max(1, int(kMarkGap * printHeight));
    const int within = std::max(1, int(kPartsGap * printHeight));
    cv::morphologyEx(ink, joined, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(gap, within)));
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(joined, labels, stats, centroids, 8);
    auto consider = [&](const cv::Rect& r) {
        if (dotsOf(ink(r), printHeight) > 0) {
            // The dots sit on the line's foot: read with the room of a line above them.
            const int above = int(kDotsLineAbove * printHeight),
                      below = int(kDotsLineBelow * printHeight);
            runs << QRect(r.x, r.y, r.width, r.height)
                        .adjusted(0, -above, 0, below)
                        .intersected(QRect(0, 0, ink.cols, ink.rows));
            return;
        }
        if (r.width < kShortestRun * printHeight || r.height > kHighestRun * printHeight ||
            r.height < kThinnestRun * printHeight)
            return;
        cv::Mat marks;
        const int separate = cv::connectedComponents(ink(r), marks, 8) - 1;
        if (separate >= kFewestMarks)
            runs << QRect(r.x, r.y, r.width, r.height);
    };
    for (int i = 1; i < count; ++i) {
        const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                         stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (r.height <= kHighestRun * printHeight || r.width < kShortestRun * printHeight) {
            consider(r);
            continue;
        }
        for (const cv::Rect& line : linesWithin(ink, r, printHeight))
            consider(line);
    }
    std::sort(runs.begin(), runs.end(), [](const QRect& a, const QRect& b) {
        return std::pair{a.top(), a.left()} < std::pair{b.top(), b.left()};
    });
    return runs;
}

}  // namespace moye
