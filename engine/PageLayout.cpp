#include "engine/PageLayout.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace moye {

// Gaps narrower than a fifth of the typical column are gaps inside a character.
constexpr int kGapInsideACharacter = 5;
// Ink within a quarter of a region's shorter side of it counts as the region's (strokes a
// tight region cuts off).
constexpr double kNearRegion = 0.25;
// The paper's brightness is measured on the page shrunk this many times: a line of text is
// a few pixels high there, and the light changes slowly.
constexpr int kLightScale = 8;
// Around each point the brightest paper within this share of the page's longer side,
// wider than the boldest heading's strokes, is the paper's brightness there.
constexpr double kPaperReach = 0.02;
// Paper lit within this many grey levels everywhere is lit evenly.
constexpr int kEvenLight = 24;
// Light falls on paper smoothly: the paper's brightness strays from the smooth surface
// nearest it (a quadratic) by at most this share of its range. A slide's or a figure's
// pattern (clouds, a border band, a dark box) strays much further, and stays as it is.
constexpr double kSmoothLight = 0.05;

namespace {

struct Profiles {
    std::vector<int> columns;  // ink pixels per pixel column
    std::vector<int> rows;     // ink pixels per pixel row
};

Profiles inkProfiles(const QImage& grey, int threshold, const QRect& area) {
    Profiles p{std::vector<int>(size_t(area.width())), std::vector<int>(size_t(area.height()))};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (line[x] < threshold) {
                ++p.columns[size_t(x - area.left())];
                ++p.rows[size_t(y - area.top())];
            }
        }
    }
    return p;
}

// Half-open runs [begin, end) of entries above zero.
std::vector<std::pair<int, int>> runs(const std::vector<int>& profile) {
    std::vector<std::pair<int, int>> out;
    int start = -1;
    for (int i = 0; i <= int(profile.size()); ++i) {
        const bool ink = i < int(profile.size()) && profile[size_t(i)] > 0;
        if (ink && start < 0)
            start = i;
        if (!ink && start >= 0) {
            out.emplace_back(start, i);
            start = -1;
        }
    }
    return out;
}

// Dark runs of pixel columns, gaps narrower than a fifth of the median run (gaps inside
// a character) closed.
std::vector<std::pair<int, int>> columnRuns(const std::vector<int>& profile) {
    std::vector<std::pair<int, int>> dark = runs(profile);
    if (dark.empty())
        return dark;
    std::vector<int> widths;
    for (const auto& [b, e] : dark)
        widths.push_back(e - b);
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    const int minGap = std::max(2, widths[widths.size() / 2] / kGapInsideACharacter);
    std::vector<std::pair<int, int>> merged{dark.front()};
    for (size_t i = 1; i < dark.size(); ++i) {
        if (dark[i].first - merged.back().second < minGap)
            merged.back().second = dark[i].second;
        else
            merged.push_back(dark[i]);
    }
    return merged;
}

double blankFraction(const std::vector<int>& profile) {
    const auto first = std::find_if(profile.begin(), profile.end(), [](int v) { return v > 0; });
    const auto last = std::find_if(profile.rbegin(), profile.rend(), [](int v) { return v > 0; });
    if (first == profile.end())
        return 0.0;
    const auto span = std::distance(first, last.base());
    return double(std::count(first, last.base(), 0)) / double(span);
}

}  // namespace

QImage toGrey(const QImage& picture) {
    return picture.convertToFormat(QImage::Format_Grayscale8);
}

namespace {

// How far (root mean square) a picture's values stray from the quadratic surface nearest
// them.
double strayFromSmooth(const cv::Mat& values) {
    const int n = values.rows * values.cols;
    cv::Mat terms(n, 6, CV_64F), target(n, 1, CV_64F);
    for (int y = 0, row = 0; y < values.rows; ++y)
        for (int x = 0; x < values.cols; ++x, ++row) {
            const double u = double(x) / values.cols, v = double(y) / values.rows;
            const double t[6] = {1, u, v, u * u, v * v, u * v};
            for (int k = 0; k < 6; ++k)
                terms.at<double>(row, k) = t[k];
            target.at<double>(row, 0) = values.at<uchar>(y, x);
        }
    cv::Mat fit;
    cv::solve(terms, target, fit, cv::DECOMP_QR);
    const cv::Mat stray = target - terms * fit;
    return std::sqrt(cv::mean(stray.mul(stray))[0]);
}

// The paper's brightness at each pixel of a grey picture; empty where the paper is lit
// evenly, where its brightness changes as no light falls (a pattern), or where the
// picture is too small to tell.
cv::Mat paperLight(const QImage& grey) {
    if (grey.width() < 4 * kLightScale || grey.height() < 4 * kLightScale)
        return {};
    const cv::Mat page(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    cv::Mat small;
    cv::resize(page, small, cv::Size(grey.width() / kLightScale, grey.height() / kLightScale), 0, 0,
               cv::INTER_AREA);
    const int reach = std::max(3, int(kPaperReach * std::max(small.cols, small.rows)) | 1);  // odd
    cv::Mat paper;
    cv::dilate(small, paper, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(reach, reach)));
    cv::blur(paper, paper, cv::Size(reach, reach));
    double darkest = 0, brightest = 0;
    cv::minMaxLoc(paper, &darkest, &brightest);
    if (brightest - darkest <= kEvenLight ||
        strayFromSmooth(paper) > kSmoothLight * (brightest - darkest))
        return {};
    cv::resize(paper, paper, page.size(), 0, 0, cv::INTER_LINEAR);
    return paper;
}

// Each sample of the picture (`channels` to a pixel) divided by the paper's brightness.
QImage dividedByPaper(const QImage& picture, const cv::Mat& paper, int channels) {
    QImage out(picture.size(), picture.format());
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* in = picture.constScanLine(y);
        const uchar* light = paper.ptr<uchar>(y);
        uchar* o = out.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const int l = std::max<int>(light[x], 1);
            for (int c = 0; c < channels; ++c)
                o[x * channels + c] = uchar(std::min(255, 255 * in[x * channels + c] / l));
        }
    }
    return out;
}

// Light print on a dark ground. A ground is one stretch of dark pixels (the print's
// strokes on paper are many small ones), wider and higher than a line of print needs,
// mostly dark within its bounds, and holding light print: many light specks inside it.
// A dense character of a scan is all that but as small as the page's other characters.
constexpr int kGroundWidth = 24;           // pixels, at least
constexpr int kGroundHeight = 16;          // pixels, at least
constexpr double kGroundInCharacters = 4;  // its width, in the page's characters' heights
constexpr int kSpeck = 8;                  // pixels: a smaller stretch of ink is grain
constexpr double kGroundFill = 0.5;
constexpr int kFewestLightSpecks = 10;  // a heavy glyph's counters are fewer
// Print stands out from its ground by this many grey levels on average; paper darkened
// by a lamp, or the shadow of a fold, is no ground: what lies inside it barely differs.
constexpr double kPrintOnGround = 64;
// A light stretch inside a ground this large a share of it each way is light ground of
// its own (a dialog in a dark installer screen), whose dark print stays as it is.
constexpr double kLightGroundInside = 0.25;

// The light specks inside a dark ground, added to its mask (both the ground's bounds).
// Returns how many there were.
int withLightSpecksInside(cv::Mat& ground) {
    cv::Mat light = ground == 0, labels, stats, centres;
    const int count = cv::connectedComponentsWithStats(light, labels, stats, centres, 4);
    int specks = 0;
    for (int i = 1; i < count; ++i) {
        const int left = stats.at<int>(i, cv::CC_STAT_LEFT),
                  top = stats.at<int>(i, cv::CC_STAT_TOP);
        const int width = stats.at<int>(i, cv::CC_STAT_WIDTH);
        const int height = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const bool outside =
            left == 0 || top == 0 || left + width == ground.cols || top + height == ground.rows;
        if (outside || (width >= kLightGroundInside * ground.cols &&
                        height >= kLightGroundInside * ground.rows))
            continue;
        ground.setTo(255, labels == i);
        ++specks;
    }
    return specks;
}

// Each pixel under the mask turned to its negative (`channels` samples to a pixel).
void turned(QImage& picture, const cv::Mat& mask, const cv::Rect& where, int channels) {
    for (int y = 0; y < where.height; ++y) {
        uchar* line = picture.scanLine(where.y + y) + where.x * channels;
        const uchar* m = mask.ptr<uchar>(y);
        for (int x = 0; x < where.width; ++x)
            if (m[x])
                for (int c = 0; c < channels; ++c)
                    line[x * channels + c] = uchar(255 - line[x * channels + c]);
    }
}

}  // namespace

LitPage darkGroundsTurned(const QImage& picture, const QImage& grey) {
    const cv::Mat page(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    const cv::Mat dark = page < inkThreshold(grey);
    cv::Mat labels, stats, centres;
    const int count = cv::connectedComponentsWithStats(dark, labels, stats, centres, 8);
    // The height of the page's characters: the middle height of its stretches of ink.
    std::vector<int> heights;
    for (int i = 1; i < count; ++i)
        if (stats.at<int>(i, cv::CC_STAT_AREA) >= kSpeck)
            heights.push_back(stats.at<int>(i, cv::CC_STAT_HEIGHT));
    int character = 0;
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2),
                         heights.end());
        character = heights[heights.size() / 2];
    }
    LitPage out{picture, grey};
    for (int i = 1; i < count; ++i) {
        const cv::Rect bounds(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                              stats.at<int>(i, cv::CC_STAT_WIDTH),
                              stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (bounds.width < std::max<double>(kGroundWidth, kGroundInCharacters * character) ||
            bounds.height < std::max(kGroundHeight, character) ||
            stats.at<int>(i, cv::CC_STAT_AREA) < kGroundFill * bounds.area())
            continue;
        const cv::Mat stretch = labels(bounds) == i;
        cv::Mat ground = stretch.clone();
        if (withLightSpecksInside(ground) < kFewestLightSpecks ||
            cv::mean(page(bounds), ground & ~stretch)[0] - cv::mean(page(bounds), stretch)[0] <
                kPrintOnGround)
            continue;
        if (out.picture.format() != QImage::Format_RGB888)
            out.picture = out.picture.convertToFormat(QImage::Format_RGB888);
        turned(out.picture, ground, bounds, 3);
        turned(out.grey, ground, bounds, 1);
    }
    return out;
}

QImage evenlyLit(const QImage& grey) {
    const cv::Mat paper = paperLight(grey);
    return paper.empty() ? grey : dividedByPaper(grey, paper, 1);
}

LitPage evenlyLitPage(const QImage& picture) {
    const QImage grey = toGrey(picture);
    const cv::Mat paper = paperLight(grey);
    if (paper.empty())
        return darkGroundsTurned(picture, grey);
    return darkGroundsTurned(
        dividedByPaper(picture.convertToFormat(QImage::Format_RGB888), paper, 3),
        dividedByPaper(grey, paper, 1));
}

int inkThreshold(const QImage& grey) {
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[line[x]];
    }
    const qint64 total = qint64(grey.width()) * grey.height();
    double sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += double(i) * double(histogram[size_t(i)]);
    double sumBelow = 0, best = -1;
    qint64 below = 0;
    int threshold = 128;
    for (int t = 0; t < 256; ++t) {
        below += histogram[size_t(t)];
        if (below == 0)
            continue;
        const qint64 above = total - below;
        if (above == 0)
            break;
        sumBelow += double(t) * double(histogram[size_t(t)]);
        const double meanBelow = sumBelow / double(below);
        const double meanAbove = (sum - sumBelow) / double(above);
        const double between =
            double(below) * double(above) * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) {
            best = between;
            threshold = t + 1;  // ink is strictly below
        }
    }
    return threshold;
}

bool textRunsVertically(const QImage& grey, int threshold) {
    const Profiles p = inkProfiles(grey, threshold, grey.rect());
    const std::vector<std::pair<int, int>> columns = columnRuns(p.columns);
    if (columns.size() == 1) {
        // One column cut out of a page: characters stacked in a strip much taller than wide.
        const int width = columns[0].second - columns[0].first;
        return runs(p.rows).size() >= 3 && grey.height() > 2 * width;
    }
    // No columns, or a single line of text: horizontal.
    if (columns.size() < 2 || runs(p.rows).size() < 2)
        return false;
    return blankFraction(p.columns) > blankFraction(p.rows);
}

QList<QRect> findTextColumns(const QImage& grey, int threshold) {
    const Profiles p = inkProfiles(grey, threshold, grey.rect());
    const std::vector<std::pair<int, int>> merged = columnRuns(p.columns);
    if (merged.empty())
        return {};

    QList<QRect> columns;
    for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
        const QRect strip(it->first, 0, it->second - it->first, grey.height());
        const std::vector<std::pair<int, int>> rowRuns =
            runs(inkProfiles(grey, threshold, strip).rows);
        if (rowRuns.empty())
            continue;
        columns << QRect(QPoint(strip.left(), rowRuns.front().first),
                         QPoint(strip.right(), rowRuns.back().second - 1));
    }
    return columns;
}

double inkCoverage(const QImage& grey, int threshold, const QList<QPolygonF>& regions) {
    QImage near(grey.size(), QImage::Format_Grayscale8);
    near.fill(0);
    {
        QPainter painter(&near);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (const QPolygonF& region : regions) {
            const QRectF r = region.boundingRect();
            const double grow = kNearRegion * std::min(r.width(), r.height());
            painter.drawRect(r.adjusted(-grow, -grow, grow, grow));
        }
    }
    qint64 ink = 0, covered = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        const uchar* mask = near.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (line[x] < threshold) {
                ++ink;
                covered += mask[x] != 0;
            }
        }
    }
    return ink ? double(covered) / double(ink) : 1.0;
}

}  // namespace moye
