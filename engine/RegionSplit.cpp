#include "engine/RegionSplit.h"

#include <opencv2/imgproc.hpp>
#include "engine/Geometry.h"

#include <algorithm>
#include <cmath>

namespace moye {
namespace {

// Only regions at least this many times as long as high are lines worth splitting.
constexpr double kLineShape = 2.0;
// A blank run at least this many region heights wide is a gutter, not a word space: the
// region reaches past the ink by about a third of its height on either side, and the
// widest space inside a line of print (after a full-width mark, two spaces in code) stays
// under a character's width.
constexpr double kGutterGap = 0.9;
// A ruling line runs on above and below the line of text, where no character reaches: a
// column inked over this share of the region's height and of as much again above and
// below it is part of a ruling line (the region alone may be as high as its characters).
constexpr double kRuleHeight = 0.9;
constexpr double kBeyondLine = 0.5;
// A ruling line is thin: at most this share of the region's height wide.
constexpr double kRuleWidth = 0.2;
// A region whose ink lies within this share of its height, along nearly all its length,
// is a horizontal ruling line, not text.
constexpr double kFlatInk = 0.2;
constexpr double kAlongLength = 0.9;
// Room kept around each part, in region heights (the recognizer reads lines with a
// little paper around them; the detector's own regions have about as much).
constexpr double kPartMargin = 0.3;

// The region straightened into a strip of its own length and height.
cv::Mat strip(const cv::Mat& grey, const QPolygonF& q, int length, int height) {
    const cv::Point2f from[4] = {{float(q[0].x()), float(q[0].y())},
                                 {float(q[1].x()), float(q[1].y())},
                                 {float(q[2].x()), float(q[2].y())},
                                 {float(q[3].x()), float(q[3].y())}};
    const cv::Point2f to[4] = {
        {0, 0}, {float(length), 0}, {float(length), float(height)}, {0, float(height)}};
    cv::Mat out;
    cv::warpPerspective(grey, out, cv::getPerspectiveTransform(from, to), cv::Size(length, height),
                        cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

// The part of a region from `from` to `to` along its length (shares 0..1).
QPolygonF part(const QPolygonF& q, double from, double to) {
    auto top = [&](double t) { return q[0] + (q[1] - q[0]) * t; };
    auto bottom = [&](double t) { return q[3] + (q[2] - q[3]) * t; };
    return QPolygonF({top(from), top(to), bottom(to), bottom(from)});
}

// A part split off a region that lies mostly inside another region is read there: the
// detector's regions overlap at their ends now and then.
bool insideAnother(const TextBox& piece, const TextBox& from, const std::vector<TextBox>& regions) {
    const QRectF p = piece.corners.boundingRect();
    const double area = p.width() * p.height();
    return area > 0 && std::ranges::any_of(regions, [&](const TextBox& r) {
               if (&r == &from)
                   return false;
               const QRectF shared = r.corners.boundingRect().intersected(p);
               return shared.width() * shared.height() >= 0.5 * area;
           });
}

struct Column {
    int inked = 0;            // ink pixels
    int top = 0, bottom = 0;  // the ink's extent, rows
};

// The ink of a line-shaped region, column by column along its length.
struct InkProfile {
    int length = 0, height = 0;
    std::vector<Column> columns;  // ink inside the region
    std::vector<int> runs;        // inked rows beyond the line too (for ruling lines)
    int rows = 0;                 // rows measured for runs: the region and room around it
    int inkTop = 0, inkBottom = -1, inkedColumns = 0;
    std::vector<bool> inkedRows;
};

InkProfile profileOf(const cv::Mat& page, int inkThreshold, const QPolygonF& q, int length,
                     int height) {
    InkProfile p;
    p.length = length;
    p.height = height;
    p.inkTop = height;
    // The region with room above and below it, for ruling lines.
    const int beyond = int(std::lround(kBeyondLine * height));
    const QPointF down = (q[3] - q[0]) / distance(q[0], q[3]) * double(beyond);
    const cv::Mat s = strip(page, QPolygonF({q[0] - down, q[1] - down, q[2] + down, q[3] + down}),
                            length, height + 2 * beyond);
    p.rows = s.rows;
    p.columns.resize(size_t(length));
    p.runs.resize(size_t(length));
    p.inkedRows.resize(size_t(height));
    for (int y = 0; y < s.rows; ++y) {
        const uchar* row = s.ptr<uchar>(y);
        const bool inLine = y >= beyond && y < beyond + height;
        for (int x = 0; x < length; ++x) {
            if (row[x] >= inkThreshold)
                continue;
            ++p.runs[size_t(x)];
            if (!inLine)
                continue;
            Column& c = p.columns[size_t(x)];
            if (c.inked++ == 0)
                c.top = y - beyond;
            c.bottom = y - beyond + 1;
            p.inkTop = std::min(p.inkTop, y - beyond);
            p.inkBottom = std::max(p.inkBottom, y - beyond);
            p.inkedRows[size_t(y - beyond)] = true;
        }
    }
    for (const Column& c : p.columns)
        p.inkedColumns += c.inked > 0;
    return p;
}

// One flat stroke along nearly all the region (a row of = signs has two, a blank
// between them): a horizontal ruling line, not text.
bool isRulingLine(const InkProfile& p) {
    if (p.inkBottom < p.inkTop)
        return false;
    const bool oneStroke =
        std::all_of(p.inkedRows.begin() + p.inkTop, p.inkedRows.begin() + p.inkBottom + 1,
                    [](bool inked) { return inked; });
    return oneStroke && p.inkBottom - p.inkTop + 1 <= kFlatInk * p.height &&
           p.inkedColumns >= kAlongLength * p.length;
}

struct Break {
    int from, to;  // columns [from, to)
    bool blank;
};

// Where the region breaks: wide blank runs, and thin runs inked from top to bottom
// (ruling lines); a break at each end.
std::vector<Break> breaksOf(const InkProfile& p) {
    auto rule = [&](int x) { return p.runs[size_t(x)] >= kRuleHeight * p.rows; };
    auto blank = [&](int x) { return p.columns[size_t(x)].inked == 0; };
    auto runOf = [&](int x, auto&& test) {
        int w = 0;
        while (x + w < p.length && test(x + w))
            ++w;
        return w;
    };
    std::vector<Break> breaks{{0, 0, false}};
    for (int x = 0; x < p.length;) {
        int w = 1;
        if (blank(x)) {
            w = runOf(x, blank);
            if (w >= kGutterGap * p.height)
                breaks.push_back({x, x + w, true});
        } else if (rule(x)) {
            w = runOf(x, rule);
            if (w <= kRuleWidth * p.height)
                breaks.push_back({x, x + w, false});
        }
        x += w;
    }
    breaks.push_back({p.length, p.length, false});
    return breaks;
}

// The parts between the breaks that hold ink, each with room around it: up to the middle
// of a blank gap, never over a ruling line. Columns along the region.
std::vector<std::pair<double, double>> partsBetween(const InkProfile& p,
                                                    const std::vector<Break>& breaks) {
    auto blank = [&](int x) { return p.columns[size_t(x)].inked == 0; };
    std::vector<std::pair<double, double>> parts;
    for (size_t b = 0; b + 1 < breaks.size(); ++b) {
        int from = breaks[b].to, to = breaks[b + 1].from;
        while (from < to && blank(from))
            ++from;
        while (to > from && blank(to - 1))
            --to;
        if (from >= to)
            continue;
        const Break& before = breaks[b];
        const Break& after = breaks[b + 1];
        const double low = before.blank ? (before.from + before.to) / 2.0 : before.to;
        const double high = after.blank ? (after.from + after.to) / 2.0 : after.from;
        const double margin = kPartMargin * p.height;
        parts.emplace_back(std::max(low, from - margin), std::min(high, to + margin));
    }
    return parts;
}

}  // namespace

SplitRegions splitAtGaps(const QImage& grey, int inkThreshold,
                         const std::vector<TextBox>& regions) {
    SplitRegions out;
    const cv::Mat page(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    for (const TextBox& region : regions) {
        const QPolygonF& q = region.corners;
        const int length =
            q.size() == 4 ? int(std::lround(std::max(distance(q[0], q[1]), distance(q[3], q[2]))))
                          : 0;
        const int height =
            q.size() == 4 ? int(std::lround(std::max(distance(q[0], q[3]), distance(q[1], q[2]))))
                          : 0;
        if (height < 4 || length < kLineShape * height) {
            out.regions.push_back(region);
            continue;
        }
        const InkProfile profile = profileOf(page, inkThreshold, q, length, height);
        if (isRulingLine(profile)) {
            ++out.rulingLines;
            continue;
        }
        const std::vector<Break> breaks = breaksOf(profile);
        const auto parts = partsBetween(profile, breaks);
        if (parts.size() <= 1 && breaks.size() == 2) {
            out.regions.push_back(region);
            continue;
        }
        for (const auto& [from, to] : parts) {
            TextBox piece = region;
            piece.corners = part(q, from / length, to / length);
            if (insideAnother(piece, region, regions))
                ++out.readElsewhere;
            else
                out.regions.push_back(piece);
        }
    }
    return out;
}

}  // namespace moye
