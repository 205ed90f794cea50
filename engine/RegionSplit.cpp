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

}  // namespace

SplitRegions splitAtGaps(const QImage& grey, int inkThreshold,
                         const std::vector<TextBox>& regions) {
    SplitRegions out;
    const cv::Mat page(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    for (const TextBox& region : regions) {
        const QPolygonF& q = region.corners;
        if (q.size() != 4) {
            out.regions.push_back(region);
            continue;
        }
        const int length = int(std::lround(std::max(distance(q[0], q[1]), distance(q[3], q[2]))));
        const int height = int(std::lround(std::max(distance(q[0], q[3]), distance(q[1], q[2]))));
        if (height < 4 || length < kLineShape * height) {
            out.regions.push_back(region);
            continue;
        }
        // The region with room above and below it, for ruling lines.
        const int beyond = int(std::lround(kBeyondLine * height));
        const QPointF down = (q[3] - q[0]) / distance(q[0], q[3]) * double(beyond);
        const cv::Mat s =
            strip(page, QPolygonF({q[0] - down, q[1] - down, q[2] + down, q[3] + down}), length,
                  height + 2 * beyond);
        std::vector<Column> columns(static_cast<size_t>(length));
        std::vector<int> runs(static_cast<size_t>(length));  // inked rows beyond the line too
        int inkTop = height, inkBottom = -1, inkedColumns = 0;
        std::vector<bool> inkedRows(static_cast<size_t>(height));
        for (int y = 0; y < s.rows; ++y) {
            const uchar* row = s.ptr<uchar>(y);
            const bool inLine = y >= beyond && y < beyond + height;
            for (int x = 0; x < length; ++x) {
                if (row[x] >= inkThreshold)
                    continue;
                ++runs[size_t(x)];
                if (!inLine)
                    continue;
                Column& c = columns[size_t(x)];
                if (c.inked++ == 0)
                    c.top = y - beyond;
                c.bottom = y - beyond + 1;
                inkTop = std::min(inkTop, y - beyond);
                inkBottom = std::max(inkBottom, y - beyond);
                inkedRows[size_t(y - beyond)] = true;
            }
        }
        for (const Column& c : columns)
            inkedColumns += c.inked > 0;
        // One flat stroke (a row of = signs has two, a blank between them).
        const bool oneStroke = inkBottom >= inkTop && std::all_of(inkedRows.begin() + inkTop,
                                                                  inkedRows.begin() + inkBottom + 1,
                                                                  [](bool inked) { return inked; });
        if (oneStroke && inkBottom - inkTop + 1 <= kFlatInk * height &&
            inkedColumns >= kAlongLength * length) {
            ++out.rulingLines;
            continue;
        }
        // Breaks: wide blank runs, and thin runs inked from top to bottom (ruling lines).
        auto rule = [&](int x) { return runs[size_t(x)] >= kRuleHeight * s.rows; };
        struct Break {
            int from, to;  // columns [from, to)
            bool blank;
        };
        std::vector<Break> breaks{{0, 0, false}};
        for (int x = 0; x < length;) {
            int w = 0;
            if (columns[size_t(x)].inked == 0) {
                while (x + w < length && columns[size_t(x + w)].inked == 0)
                    ++w;
                if (w >= kGutterGap * height)
                    breaks.push_back({x, x + w, true});
            } else if (rule(x)) {
                while (x + w < length && rule(x + w))
                    ++w;
                if (w <= kRuleWidth * height)
                    breaks.push_back({x, x + w, false});
            } else {
                w = 1;
            }
            x += w;
        }
        breaks.push_back({length, length, false});
        // The parts between the breaks that hold ink, each with room around it: up to the
        // middle of a blank gap, never over a ruling line.
        std::vector<std::pair<double, double>> parts;
        for (size_t b = 0; b + 1 < breaks.size(); ++b) {
            int from = breaks[b].to, to = breaks[b + 1].from;
            while (from < to && columns[size_t(from)].inked == 0)
                ++from;
            while (to > from && columns[size_t(to - 1)].inked == 0)
                --to;
            if (from >= to)
                continue;
            const Break& before = breaks[b];
            const Break& after = breaks[b + 1];
            const double low = before.blank ? (before.from + before.to) / 2.0 : before.to;
            const double high = after.blank ? (after.from + after.to) / 2.0 : after.from;
            const double margin = kPartMargin * height;
            parts.emplace_back(std::max(low, from - margin), std::min(high, to + margin));
        }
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
