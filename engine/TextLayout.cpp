#include "engine/TextLayout.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace moye {
namespace {

enum class Shape { Wide, Tall, Square };

// A box at least this many times as long one way as the other has a direction.
constexpr double kElongated = 1.5;

Shape shapeOf(const QRectF& r) {
    if (r.width() >= kElongated * r.height())
        return Shape::Wide;
    if (r.height() >= kElongated * r.width())
        return Shape::Tall;
    return Shape::Square;
}

double overlap(double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// Can box b continue, downwards, the column that so far covers column? Punctuation and
// narrow characters inside the column's width belong to it; a box much wider than the
// column does not.
bool continuesColumn(const QRectF& column, const QRectF& b) {
    const double narrower = std::min(column.width(), b.width());
    if (overlap(column.left(), column.right(), b.left(), b.right()) < 0.5 * narrower)
        return false;
    const double centre = b.center().x();
    if (centre < column.left() || centre > column.right())
        return false;
    if (b.width() > 1.6 * column.width())
        return false;
    // Boxes that overlap the column's end (a mark detected twice, a split character)
    // join it too. The detector often leaves a mark out and splits the column there: a
    // gap of up to one cell (a mark's, with the spacing around it) continues the column.
    return b.top() - column.bottom() < 1.6 * column.width();
}

// The smallest rotated rectangle around all corners, in the detector's corner order.
QPolygonF enclosing(const std::vector<const TextBox*>& members) {
    if (members.size() == 1)
        return members.front()->corners;
    std::vector<cv::Point2f> points;
    for (const TextBox* m : members)
        for (const QPointF& p : m->corners)
            points.emplace_back(float(p.x()), float(p.y()));
    cv::Point2f p[4];
    cv::minAreaRect(points).points(p);
    std::sort(p, p + 4, [](auto a, auto b) { return a.x < b.x; });
    const auto [tl, bl] = p[0].y <= p[1].y ? std::pair{p[0], p[1]} : std::pair{p[1], p[0]};
    const auto [tr, br] = p[2].y <= p[3].y ? std::pair{p[2], p[3]} : std::pair{p[3], p[2]};
    QPolygonF out;
    for (const cv::Point2f& c : {tl, tr, br, bl})
        out << QPointF(c.x, c.y);
    return out;
}

struct Group {
    std::vector<const TextBox*> members;
    QRectF bounds;
    bool column = false;
};

// Stacked boxes, or one box taller than wide.
bool isColumn(const Group& g) {
    return g.members.size() > 1 || shapeOf(g.bounds) == Shape::Tall;
}

// Items that share a band of the page (rows on one line, columns side by side), each
// band ordered by position along it; bands in order of their tops.
template <typename Key>
std::vector<std::vector<Group>> bands(std::vector<Group> items, bool vertical, Key along) {
    std::sort(items.begin(), items.end(),
              [](const Group& a, const Group& b) { return a.bounds.top() < b.bounds.top(); });
    std::vector<std::vector<Group>> out;
    for (Group& g : items) {
        auto band = std::find_if(out.begin(), out.end(), [&](const std::vector<Group>& b) {
            const QRectF& first = b.front().bounds;
            const double shared =
                overlap(first.top(), first.bottom(), g.bounds.top(), g.bounds.bottom());
            return shared >= (vertical ? 0.3 : 0.5) * std::min(first.height(), g.bounds.height());
        });
        if (band != out.end())
            band->push_back(std::move(g));
        else
            out.push_back({std::move(g)});
    }
    for (auto& band : out)
        std::stable_sort(band.begin(), band.end(),
                         [&](const Group& a, const Group& b) { return along(a) < along(b); });
    return out;
}

double topOf(const std::vector<Group>& band) {
    double top = band.front().bounds.top();
    for (const Group& g : band)
        top = std::min(top, g.bounds.top());
    return top;
}

// The detector often leaves out a small mark (，。) that ends a column, and the mark is
// then missing from the reading: the region to cut out reaches on down by about a cell,
// short of any other text below. Blank paper there does no harm.
QPolygonF reachingToAFinalMark(const QPolygonF& corners, const QRectF& column,
                               const std::vector<TextBox>& boxes,
                               const std::vector<const TextBox*>& members) {
    double reach = 1.2 * column.width();
    for (const TextBox& b : boxes) {
        if (std::ranges::find(members, &b) != members.end())
            continue;
        const QRectF r = b.corners.boundingRect();
        if (overlap(column.left(), column.right(), r.left(), r.right()) > 0 &&
            r.bottom() > column.bottom())
            reach = std::min(reach, r.top() - column.bottom() - 2);
    }
    if (reach <= 0 || corners.size() != 4)
        return corners;
    const QPointF down = corners[3] - corners[0];
    const double length = std::hypot(down.x(), down.y());
    if (length <= 0)
        return corners;
    const QPointF step = down * (reach / length);
    QPolygonF out = corners;
    out[2] += step;
    out[3] += step;
    return out;
}

}  // namespace

std::vector<TextItem> arrangeText(const std::vector<TextBox>& boxes, bool rightToLeft) {
    std::vector<const TextBox*> byTop;
    for (const TextBox& b : boxes)
        byTop.push_back(&b);
    std::sort(byTop.begin(), byTop.end(), [](const TextBox* a, const TextBox* b) {
        return a->corners.boundingRect().top() < b->corners.boundingRect().top();
    });

    std::vector<Group> rows, stacks;
    for (const TextBox* box : byTop) {
        const QRectF r = box->corners.boundingRect();
        if (shapeOf(r) == Shape::Wide) {
            rows.push_back({{box}, r, false});
            continue;
        }
        Group* best = nullptr;
        for (Group& s : stacks)
            if (continuesColumn(s.bounds, r) &&
                (!best || s.bounds.bottom() > best->bounds.bottom()))
                best = &s;
        if (best) {
            best->members.push_back(box);
            best->bounds = best->bounds.united(r);
        } else {
            stacks.push_back({{box}, r, false});
        }
    }

    // A mark that begins a column (。 at its top) is narrower than the column and starts a
    // stack of its own above it: it joins the column it stands on.
    for (Group& mark : stacks) {
        if (isColumn(mark) || mark.members.empty())
            continue;
        for (Group& column : stacks) {
            if (&column == &mark || !isColumn(column))
                continue;
            const QRectF& c = column.bounds;
            const double centre = mark.bounds.center().x();
            if (centre >= c.left() && centre <= c.right() && mark.bounds.width() < c.width() &&
                c.top() - mark.bounds.bottom() < c.width() && mark.bounds.top() < c.top()) {
                column.members.insert(column.members.begin(), mark.members.begin(),
                                      mark.members.end());
                column.bounds = column.bounds.united(mark.bounds);
                mark.members.clear();
                break;
            }
        }
    }
    std::erase_if(stacks, [](const Group& g) { return g.members.empty(); });

    int columnVotes = 0;
    for (Group& s : stacks) {
        s.column = isColumn(s);
        if (s.column)
            ++columnVotes;
    }
    const bool verticalPage = columnVotes > int(rows.size());
    // A lone square beside a row, on its line, ends or starts that row (一 detected apart).
    auto besideRow = [&](const Group& s) {
        return std::ranges::any_of(rows, [&](const Group& r) {
            const double shared =
                overlap(r.bounds.top(), r.bounds.bottom(), s.bounds.top(), s.bounds.bottom());
            const double gap =
                std::max(s.bounds.left() - r.bounds.right(), r.bounds.left() - s.bounds.right());
            return shared >= 0.5 * std::min(r.bounds.height(), s.bounds.height()) &&
                   gap < 1.2 * r.bounds.height();
        });
    };
    std::vector<Group> columns;
    for (Group& s : stacks) {
        if (s.column || (verticalPage && !besideRow(s))) {
            s.column = true;
            columns.push_back(std::move(s));
        } else {
            rows.push_back(std::move(s));
        }
    }

    auto blocks = bands(std::move(rows), false, [](const Group& g) { return g.bounds.left(); });
    // The detector splits a line at a wide gap or beside a flat character (一): parts of
    // a line closer than about a character's width are one line.
    for (auto& band : blocks) {
        std::vector<Group> joined;
        for (Group& g : band) {
            if (!joined.empty()) {
                Group& last = joined.back();
                const double height = std::max(last.bounds.height(), g.bounds.height());
                if (g.bounds.left() - last.bounds.right() < 1.2 * height) {
                    last.members.insert(last.members.end(), g.members.begin(), g.members.end());
                    last.bounds = last.bounds.united(g.bounds);
                    continue;
                }
            }
            joined.push_back(std::move(g));
        }
        band = std::move(joined);
    }
    auto columnBands = bands(std::move(columns), true, [rightToLeft](const Group& g) {
        return rightToLeft ? -g.bounds.right() : g.bounds.left();
    });
    // A band of columns stands as one block among the rows: a title above it comes first.
    blocks.insert(blocks.end(), std::make_move_iterator(columnBands.begin()),
                  std::make_move_iterator(columnBands.end()));
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const auto& a, const auto& b) { return topOf(a) < topOf(b); });

    std::vector<TextItem> out;
    for (const auto& block : blocks)
        for (const Group& g : block)
            out.push_back(
                {g.column ? reachingToAFinalMark(enclosing(g.members), g.bounds, boxes, g.members)
                          : enclosing(g.members),
                 g.bounds.toAlignedRect(), g.column});
    return out;
}

}  // namespace moye
