#include "engine/TextLayout.h"

#include "engine/Geometry.h"
#include "engine/PageSkew.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <opencv2/imgproc.hpp>
#include <set>

namespace moye {
namespace {

enum class Shape { Wide, Tall, Square };

// A box at least this many times as long one way as the other has a direction.
constexpr double kElongated = 1.5;
// A box continues a column when it overlaps the column across by at least this share of
// the narrower of the two, and is at most kWiderThanColumn times as wide.
constexpr double kColumnOverlap = 0.5;
constexpr double kWiderThanColumn = 1.6;
// The detector often leaves a mark out and splits the column there: a gap of up to one
// cell (a mark's, with the spacing around it), in column widths, continues the column.
constexpr double kColumnGap = 1.6;
// A column's head box wider than its other boxes by this factor (their median), over a
// gap of more than kApartBelow of their width, is no part of it: a piece of a line across
// the columns (a title cut by the markers of a column pass) that the column's first
// character stood close enough under to continue.
constexpr double kWiderHead = 1.4;
constexpr double kApartBelow = 0.5;
// Boxes share a line when they overlap down the page by this share of the lower one; a
// column band needs less (columns of one block end at different heights).
constexpr double kSameLine = 0.5;
constexpr double kSameColumnBand = 0.3;
// A lone square this close beside a row (in row heights) ends or starts that row.
constexpr double kBesideRow = 1.2;
// A run of blank page between blocks of text, down the page, at least this many line
// heights wide, parts them (the gutter of two columns; the detector's regions reach a
// little past the ink, so a narrow gutter shows narrower still).
constexpr double kGutter = 0.4;
// A table's cells lie further apart: the blank half of a comma's cell, where the detector
// often splits a line of prose, is about 0.45 line heights; a line split so at the same
// place as the next makes no table.
constexpr double kCellGutter = 0.55;
// Side-by-side blocks are columns of running text (read one after the other) when each
// is at least this many line heights wide and a good share of its lines fill it; else
// they are the columns of a table (read row by row). A filled line ends within
// kJustified line heights of its side's edge.
constexpr double kTextColumnWidth = 8.0;
constexpr double kFilledLine = 0.8;
constexpr double kJustified = 1.0;
constexpr double kFilledShare = 0.4;
// A side at most this share of the width of the text beside it holds notes in its margin.
constexpr double kNotesWidth = 0.4;
// Two sides this many line heights wide are pages or columns of text whatever their lines
// (pages of lists and code in an open book); a table's column is seldom half as wide.
constexpr double kPageWidth = 16.0;
// A lone box on a page of rows is a column of text only when higher than this many lines.
constexpr double kShortColumn = 2.5;
// A mark above a column is at most this many column widths high.
constexpr double kOneCell = 1.2;
// How far past its end a column is cut out, in column widths, for a final mark the
// detector left out (short of any text below it).
constexpr double kFinalMarkReach = 1.2;
// A heading over columns, or a note under them, is at most this many lines.
constexpr size_t kLinesAcross = 3;
// Blank page across the whole width, at least this many line heights high, ends a part of
// the page where the columns above it end there: what lies under it is read after all
// that lies above (a section's heading under two columns of the section before, set
// over a line across them). Columns that go on under such a band (the questions of an
// exam sheet's two pages, each with room for its answers) are read as before.
constexpr double kPartBreak = 2.0;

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

double verticalOverlap(const QRectF& a, const QRectF& b) {
    return overlap(a.top(), a.bottom(), b.top(), b.bottom());
}

// Can box b continue, downwards, the column that so far covers column? Punctuation and
// narrow characters inside the column's width belong to it; a box much wider than the
// column does not. Boxes that overlap the column's end (a mark detected twice, a split
// character) join it too.
bool continuesColumn(const QRectF& column, const QRectF& b) {
    const double narrower = std::min(column.width(), b.width());
    if (overlap(column.left(), column.right(), b.left(), b.right()) < kColumnOverlap * narrower)
        return false;
    const double centre = b.center().x();
    if (centre < column.left() || centre > column.right())
        return false;
    if (b.width() > kWiderThanColumn * column.width())
        return false;
    return b.top() - column.bottom() < kColumnGap * column.width();
}

// The smallest rotated rectangle around the regions, in the detector's corner order.
QPolygonF enclosing(const std::vector<TextBox>& boxes, const std::vector<int>& members) {
    if (members.size() == 1)
        return boxes[size_t(members.front())].corners;
    std::vector<cv::Point2f> points;
    for (int m : members)
        for (const QPointF& p : boxes[size_t(m)].corners)
            points.emplace_back(float(p.x()), float(p.y()));
    QPolygonF out;
    for (const cv::Point2f& c : orderedCorners(cv::minAreaRect(points)))
        out << QPointF(c.x, c.y);
    return out;
}

// Regions that are read as one: a column, or parts of a line. bounds: in the page's
// straightened frame, as everything the layout compares.
struct Group {
    std::vector<int> members;
    QRectF bounds;
    bool column = false;
    void take(Group& other) {
        members.insert(members.end(), other.members.begin(), other.members.end());
        bounds = bounds.united(other.bounds);
        other.members.clear();
    }
};

// Stacked boxes, or one box taller than wide.
bool isColumn(const Group& g) {
    return g.members.size() > 1 || shapeOf(g.bounds) == Shape::Tall;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// A block of the page for the reading order: one row, or a band of columns read side
// by side.
struct Block {
    std::vector<Group> parts;  // one row, or columns in reading order
    QRectF bounds;
    bool columns = false;
};

using Blocks = std::vector<const Block*>;

// The part of the page the blocks cover.
QRectF extentOf(const Blocks& blocks) {
    QRectF r;
    for (const Block* b : blocks)
        r = r.united(b->bounds);
    return r;
}

// The straightened page and what the layout has made of it so far.
class Layout {
public:
    Layout(const std::vector<TextBox>& boxes, bool rightToLeft);
    ReadingPlan result() { return std::move(page_); }

private:
    void formGroups();
    void stacksOfCellsToRows();
    std::vector<Block> bandsOf(std::vector<Group> columns) const;
    void joinMarksToColumns();
    void detachHeadsAcross();
    std::vector<Block> blocks();
    void order(Blocks blocks);
    std::vector<Blocks> slicesOf(Blocks blocks) const;
    std::vector<Blocks> groupsOf(const std::vector<Blocks>& slices) const;
    size_t splitAcrossColumns(const std::vector<Blocks>& slices, size_t gutterCount) const;
    bool columnsEndAt(const std::vector<Blocks>& slices, size_t k) const;
    size_t partBreak(const std::vector<Blocks>& slices) const;
    std::vector<std::pair<double, double>> gutters(const Blocks& blocks) const;
    bool columnsOfText(const Blocks& group, const std::vector<std::pair<double, double>>& cuts,
                       const std::vector<Blocks>& sides) const;
    bool runningText(const Blocks& side) const;
    void emitLines(Blocks blocks, const std::vector<std::pair<double, double>>& cells);
    void notesBesideTheirLines(const std::vector<Blocks>& sides,
                               const std::vector<std::pair<double, double>>& cuts,
                               std::vector<std::pair<size_t, size_t>> spans);
    void emit(const Group& g, char16_t joinsPrevious);
    QPolygonF reachingToAFinalMark(const QPolygonF& corners, const Group& column) const;

    const std::vector<TextBox>& boxes_;
    bool rightToLeft_;
    std::vector<QRectF> straight_;  // each region's bounds, the page set straight
    std::vector<Group> rows_, stacks_;
    double lineHeight_ = 0;
    ReadingPlan page_;
};

Layout::Layout(const std::vector<TextBox>& boxes, bool rightToLeft)
    : boxes_(boxes), rightToLeft_(rightToLeft) {
    page_.skew = pageSkew(boxes);
    QRectF all;
    for (const TextBox& b : boxes)
        all = all.united(b.corners.boundingRect());
    const QTransform straighten = deskewing(page_.skew, all.center());
    std::vector<double> heights;
    for (const TextBox& b : boxes) {
        straight_.push_back(straighten.map(b.corners).boundingRect());
        if (shapeOf(straight_.back()) == Shape::Wide)
            heights.push_back(straight_.back().height());
    }
    lineHeight_ = median(heights);
    formGroups();
    detachHeadsAcross();
    joinMarksToColumns();
    const std::vector<Block> all_ = blocks();
    Blocks pointers;
    for (const Block& b : all_)
        pointers.push_back(&b);
    order(pointers);
}

void Layout::formGroups() {
    std::vector<int> byTop(boxes_.size());
    for (size_t i = 0; i < byTop.size(); ++i)
        byTop[i] = int(i);
    std::sort(byTop.begin(), byTop.end(), [&](int a, int b) {
        return straight_[size_t(a)].top() < straight_[size_t(b)].top();
    });
    for (int i : byTop) {
        const QRectF& r = straight_[size_t(i)];
        if (shapeOf(r) == Shape::Wide) {
            rows_.push_back({{i}, r, false});
            continue;
        }
        Group* best = nullptr;
        for (Group& s : stacks_)
            if (continuesColumn(s.bounds, r) &&
                (!best || s.bounds.bottom() > best->bounds.bottom()))
                best = &s;
        if (best) {
            best->members.push_back(i);
            best->bounds = best->bounds.united(r);
        } else {
            stacks_.push_back({{i}, r, false});
        }
    }
}

void Layout::detachHeadsAcross() {
    std::vector<Group> heads;
    for (Group& s : stacks_) {
        if (s.members.size() < 3)
            continue;
        std::vector<double> widths;
        for (size_t k = 1; k < s.members.size(); ++k)
            widths.push_back(straight_[size_t(s.members[k])].width());
        const double width = median(widths);
        const QRectF& head = straight_[size_t(s.members.front())];
        const QRectF& next = straight_[size_t(s.members[1])];
        if (head.width() <= kWiderHead * width || next.top() - head.bottom() <= kApartBelow * width)
            continue;
        heads.push_back({{s.members.front()}, head, false});
        s.members.erase(s.members.begin());
        s.bounds = QRectF();
        for (int m : s.members)
            s.bounds = s.bounds.united(straight_[size_t(m)]);
    }
    stacks_.insert(stacks_.end(), heads.begin(), heads.end());
}

// A mark that begins a column (。 at its top) is narrower than the column and starts a
// stack of its own above it: it joins the column it stands on.
void Layout::joinMarksToColumns() {
    for (Group& mark : stacks_) {
        // One box no longer than a cell (！ is tall and thin, yet no column).
        if (mark.members.size() != 1)
            continue;
        for (Group& column : stacks_) {
            if (&column == &mark || !isColumn(column))
                continue;
            const QRectF& c = column.bounds;
            const double centre = mark.bounds.center().x();
            if (centre >= c.left() && centre <= c.right() && mark.bounds.width() < c.width() &&
                mark.bounds.height() <= kOneCell * c.width() &&
                c.top() - mark.bounds.bottom() < c.width() && mark.bounds.top() < c.top()) {
                column.members.insert(column.members.begin(), mark.members.begin(),
                                      mark.members.end());
                column.bounds = column.bounds.united(mark.bounds);
                mark.members.clear();
                break;
            }
        }
    }
    std::erase_if(stacks_, [](const Group& g) { return g.members.empty(); });
}

// Cells of a table column stack up like the characters of a column, but each shares its
// line with the other cells of its row: such a stack is rows.
void Layout::stacksOfCellsToRows() {
    auto onALineOfRows = [&](int member) {
        const QRectF& m = straight_[size_t(member)];
        return std::ranges::any_of(rows_, [&](const Group& r) {
            return verticalOverlap(r.bounds, m) >=
                   kSameLine * std::min(r.bounds.height(), m.height());
        });
    };
    std::vector<Group> cells;
    for (Group& s : stacks_) {
        if (s.members.size() < 2 || shapeOf(s.bounds) != Shape::Tall)
            continue;
        const auto inRows = std::ranges::count_if(s.members, onALineOfRows);
        if (2 * inRows < qsizetype(s.members.size()))
            continue;
        for (int m : s.members)
            cells.push_back({{m}, straight_[size_t(m)], false});
        s.members.clear();
    }
    std::erase_if(stacks_, [](const Group& g) { return g.members.empty(); });
    rows_.insert(rows_.end(), cells.begin(), cells.end());
}

// Rows as blocks of their own; columns in bands side by side, each band one block.
std::vector<Block> Layout::blocks() {
    stacksOfCellsToRows();
    int columnVotes = 0;
    for (Group& s : stacks_) {
        s.column = isColumn(s);
        columnVotes += s.column;
    }
    const bool verticalPage = columnVotes > int(rows_.size());
    // A lone square beside a row, on its line, ends or starts that row (一 detected apart).
    auto besideRow = [&](const Group& s) {
        return std::ranges::any_of(rows_, [&](const Group& r) {
            const double gap =
                std::max(s.bounds.left() - r.bounds.right(), r.bounds.left() - s.bounds.right());
            return verticalOverlap(r.bounds, s.bounds) >=
                       kSameLine * std::min(r.bounds.height(), s.bounds.height()) &&
                   gap < kBesideRow * r.bounds.height();
        });
    };
    // On a page of rows, two squares one over the other are the short ends of two lines
    // (a paragraph's last character over a boxed "Tip"), and a lone tall box no higher
    // than two lines is a bar, a bracket or an icon among them: no column.
    auto endsOfRows = [&](const Group& s) {
        if (verticalPage)
            return false;
        if (s.members.size() == 1)
            return s.bounds.height() <= kShortColumn * lineHeight_;
        return s.members.size() == 2 && std::ranges::none_of(s.members, [&](int m) {
                   return shapeOf(straight_[size_t(m)]) == Shape::Tall;
               });
    };
    std::vector<Group> columns;
    for (Group& s : stacks_) {
        if (endsOfRows(s)) {
            for (int m : s.members)
                rows_.push_back({{m}, straight_[size_t(m)], false});
        } else if (s.column || (verticalPage && !besideRow(s))) {
            s.column = true;
            columns.push_back(std::move(s));
        } else {
            rows_.push_back(std::move(s));
        }
    }
    std::vector<Block> out;
    for (Group& r : rows_)
        out.push_back({{r}, r.bounds, false});
    for (Block& band : bandsOf(std::move(columns)))
        out.push_back(std::move(band));
    return out;
}

// Columns that share a band of the page, each band one block, its columns in reading
// order across it.
std::vector<Block> Layout::bandsOf(std::vector<Group> columns) const {
    std::sort(columns.begin(), columns.end(),
              [](const Group& a, const Group& b) { return a.bounds.top() < b.bounds.top(); });
    std::vector<Block> bands;
    for (Group& g : columns) {
        auto band = std::find_if(bands.begin(), bands.end(), [&](const Block& b) {
            const QRectF& first = b.parts.front().bounds;
            return verticalOverlap(first, g.bounds) >=
                   kSameColumnBand * std::min(first.height(), g.bounds.height());
        });
        if (band == bands.end()) {
            bands.push_back({{}, g.bounds, true});
            band = bands.end() - 1;
        }
        band->bounds = band->bounds.united(g.bounds);
        band->parts.push_back(std::move(g));
    }
    for (Block& band : bands)
        std::stable_sort(band.parts.begin(), band.parts.end(), [&](const Group& a, const Group& b) {
            return rightToLeft_ ? a.bounds.right() > b.bounds.right()
                                : a.bounds.left() < b.bounds.left();
        });
    return bands;
}

// Runs of blank page down the whole of the blocks, between them: where they part into
// blocks side by side.
std::vector<std::pair<double, double>> Layout::gutters(const Blocks& blocks) const {
    std::vector<std::pair<double, double>> spans;
    for (const Block* b : blocks)
        spans.emplace_back(b->bounds.left(), b->bounds.right());
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> out;
    double reach = spans.empty() ? 0 : spans.front().second;
    for (const auto& [left, right] : spans) {
        if (left - reach >= kGutter * lineHeight_ && left > reach)
            out.emplace_back(reach, left);
        reach = std::max(reach, right);
    }
    return out;
}

// The lines the blocks make: rows that share a band are one line.
std::vector<QRectF> linesOf(const Blocks& blocks) {
    std::vector<QRectF> lines;
    for (const Block* b : blocks) {
        auto line = std::find_if(lines.begin(), lines.end(), [&](const QRectF& l) {
            return verticalOverlap(l, b->bounds) >=
                   kSameLine * std::min(l.height(), b->bounds.height());
        });
        if (line == lines.end())
            lines.push_back(b->bounds);
        else
            *line = line->united(b->bounds);
    }
    return lines;
}

// Whether each side shares at least a line's height of the page's rows with the next.
bool sideBySide(const std::vector<Blocks>& sides) {
    for (size_t s = 0; s + 1 < sides.size(); ++s) {
        const QRectF a = extentOf(sides[s]), b = extentOf(sides[s + 1]);
        double lineHeight = 0;
        for (const Block* block : sides[s])
            lineHeight = std::max(lineHeight, block->bounds.height());
        if (verticalOverlap(a, b) < std::min(lineHeight, std::min(a.height(), b.height())))
            return false;
    }
    return true;
}

// How many lines of the blocks have parts on both sides of a gutter.
size_t rowsAcross(const Blocks& blocks, const std::vector<std::pair<double, double>>& cuts) {
    size_t across = 0;
    for (const QRectF& line : linesOf(blocks)) {
        std::set<size_t> sides;
        for (const Block* b : blocks)
            if (verticalOverlap(line, b->bounds) >=
                kSameLine * std::min(line.height(), b->bounds.height()))
                sides.insert(size_t(std::ranges::count_if(
                    cuts, [&](const auto& c) { return c.second <= b->bounds.left(); })));
        across += sides.size() > 1;
    }
    return across;
}

// Is this side of a block of rows running text: wide, and a good share of its lines
// filled by one run of text to its right edge, as justified lines are? Cells of a table
// side by side, items of a list, aligned code end short of the edge, each where it ends.
bool Layout::runningText(const Blocks& side) const {
    const QRectF extent = extentOf(side);
    if (extent.width() < kTextColumnWidth * lineHeight_)
        return false;
    if (std::ranges::any_of(side, [](const Block* b) { return b->columns; }))
        return false;
    const auto filled = std::ranges::count_if(side, [&](const Block* b) {
        return b->bounds.width() >= kFilledLine * extent.width() &&
               extent.right() - b->bounds.right() <= kJustified * lineHeight_;
    });
    // The line that sets the edge fills it whatever the side is: it is left out. Up to
    // three lines of one length show nothing (the choices of a question two by two, under
    // the question's last line).
    const size_t lines = linesOf(side).size();
    return lines > 3 && filled > 1 && double(filled - 1) >= kFilledShare * double(lines - 1);
}

// Slices: blocks chained by sharing rows of the page, top to bottom.
std::vector<Blocks> Layout::slicesOf(Blocks blocks) const {
    std::sort(blocks.begin(), blocks.end(),
              [](const Block* a, const Block* b) { return a->bounds.top() < b->bounds.top(); });
    std::vector<Blocks> slices;
    double bottom = 0;
    for (const Block* b : blocks) {
        const double shared = bottom - b->bounds.top();
        if (slices.empty() ||
            shared < kSameColumnBand * std::min(b->bounds.height(),
                                                lineHeight_ > 0 ? lineHeight_ : b->bounds.height()))
            slices.push_back({});
        slices.back().push_back(b);
        bottom =
            slices.back().size() == 1 ? b->bounds.bottom() : std::max(bottom, b->bounds.bottom());
    }
    return slices;
}

// The blocks of a run of slices, in order.
Blocks joinedSlices(std::vector<Blocks>::const_iterator first,
                    std::vector<Blocks>::const_iterator last) {
    Blocks out;
    for (; first != last; ++first)
        out.insert(out.end(), first->begin(), first->end());
    return out;
}

// Groups: runs of slices that together keep a gutter. A slice that closes every gutter
// of its group may keep one with the group's last slices alone: when the slices before
// those have no gutter of their own (a title over both columns, beside which the first
// lines left a gap), they stand apart and the rest go on with the slice.
std::vector<Blocks> Layout::groupsOf(const std::vector<Blocks>& slices) const {
    std::vector<Blocks> groups;
    std::vector<Blocks> run;  // the slices of the group being formed
    for (const Blocks& slice : slices) {
        size_t goOn = run.size();  // the first of the run's slices that go on with this one
        for (size_t first = 0; first < run.size(); ++first) {
            Blocks together = joinedSlices(run.begin() + std::ptrdiff_t(first), run.end());
            together.insert(together.end(), slice.begin(), slice.end());
            if (!gutters(together).empty()) {
                goOn = first;
                break;
            }
        }
        if (goOn > 0 && goOn < run.size() &&
            !gutters(joinedSlices(run.begin(), run.begin() + std::ptrdiff_t(goOn))).empty())
            goOn = run.size();
        if (goOn > 0)
            groups.push_back(joinedSlices(run.begin(), run.begin() + std::ptrdiff_t(goOn)));
        run.erase(run.begin(), run.begin() + std::ptrdiff_t(goOn));
        run.push_back(slice);
    }
    if (!run.empty())
        groups.push_back(joinedSlices(run.begin(), run.end()));
    return groups;
}

// The blocks of a group between its gutters, left to right.
std::vector<Blocks> sidesOf(const Blocks& group,
                            const std::vector<std::pair<double, double>>& cuts) {
    std::vector<Blocks> sides(cuts.size() + 1);
    for (const Block* b : group) {
        size_t side = 0;
        while (side < cuts.size() && b->bounds.left() >= cuts[side].second)
            ++side;
        sides[side].push_back(b);
    }
    return sides;
}

// Are sides of a group columns of text, read one after the other (not a table read row
// by row)? A table has rows that cross its gutters and no side of running text; a page
// of columns may have a narrow side too (notes in the margin, a sealing strip, labels).
// Two sides as wide as a page of text are the pages of an open book or the columns of an
// article, whatever their lines (lists and code).
bool Layout::columnsOfText(const Blocks& group, const std::vector<std::pair<double, double>>& cuts,
                           const std::vector<Blocks>& sides) const {
    if (rowsAcross(group, cuts) < 2)
        return true;
    const auto pages = std::ranges::count_if(sides, [&](const Blocks& side) {
        return extentOf(side).width() >= kPageWidth * lineHeight_ &&
               std::ranges::none_of(side, [](const Block* b) { return b->columns; });
    });
    if (pages >= 2)
        return true;
    return std::ranges::any_of(sides, [&](const Blocks& side) { return runningText(side); });
}

// A group whose top or bottom lines cross a gutter the rest keeps: a heading over two
// columns, or a note under them, beside which a narrower side (a sealing strip down an
// exam sheet's margin) holds the page together in one group. Where the crossing part ends
// or begins, in slices; 0 when there is none. The part across is a few lines at most, and
// the smaller of the two: a part of a page alone shows gaps of its own (a code block's
// edge beside an open book's gutter).
size_t Layout::splitAcrossColumns(const std::vector<Blocks>& slices, size_t gutterCount) const {
    const size_t n = slices.size();
    for (size_t k = 1; k <= kLinesAcross && 2 * k < n; ++k) {
        const auto head = slices.begin() + std::ptrdiff_t(k);
        const auto tail = slices.end() - std::ptrdiff_t(k);
        if (gutters(joinedSlices(head, slices.end())).size() > gutterCount)
            return k;
        if (gutters(joinedSlices(slices.begin(), tail)).size() > gutterCount)
            return n - k;
    }
    return 0;
}

// Do the columns of the slices before `k` end there: no gutter parts them, or a line
// across their gutter follows within a few lines?
bool Layout::columnsEndAt(const std::vector<Blocks>& slices, size_t k) const {
    const auto cuts = gutters(joinedSlices(slices.begin(), slices.begin() + std::ptrdiff_t(k)));
    for (size_t i = k; i < slices.size() && i <= k + kLinesAcross; ++i)
        for (const Block* b : slices[i])
            for (const auto& [left, right] : cuts)
                if (b->bounds.left() < left && b->bounds.right() > right)
                    return true;
    return cuts.empty();
}

// The first slice after a band of blank page that ends a part of the page; 0 for none.
size_t Layout::partBreak(const std::vector<Blocks>& slices) const {
    double bottom = 0;
    for (size_t k = 1; k < slices.size(); ++k) {
        for (const Block* b : slices[k - 1])
            bottom = std::max(bottom, b->bounds.bottom());
        if (lineHeight_ > 0 && extentOf(slices[k]).top() - bottom >= kPartBreak * lineHeight_ &&
            columnsEndAt(slices, k))
            return k;
    }
    return 0;
}

// The reading order of blocks: down the page in slices that nothing crosses; slices
// that together keep a gutter are blocks side by side — columns of text read one after
// the other, or the columns of a table read row by row.
void Layout::order(Blocks blocks) {
    const std::vector<Blocks> all = slicesOf(std::move(blocks));
    if (const size_t k = partBreak(all)) {
        const auto at = all.begin() + std::ptrdiff_t(k);
        order(joinedSlices(all.begin(), at));
        order(joinedSlices(at, all.end()));
        return;
    }
    for (const Blocks& group : groupsOf(all)) {
        auto cuts = gutters(group);
        if (!cuts.empty()) {
            const std::vector<Blocks> slices = slicesOf(group);
            if (const size_t split = splitAcrossColumns(slices, cuts.size())) {
                const auto at = slices.begin() + std::ptrdiff_t(split);
                order(joinedSlices(slices.begin(), at));
                order(joinedSlices(at, slices.end()));
                continue;
            }
        }
        // Parts of one line far apart are no columns.
        if (cuts.empty() || linesOf(group).size() < 2) {
            emitLines(group, {});
            continue;
        }
        // Blocks side by side share rows of the page, and each holds lines of its own. A
        // side of one line at either end (a running head's part far to the right, a page
        // number in the corner of an open book's page) is part of the side beside it;
        // one between others (a tall button among a screenshot's rows of them), or lines
        // that merely step left or right from one to the next (code indented and back),
        // make rows that stand one under the other.
        auto lone = [](const Blocks& side) { return linesOf(side).size() < 2; };
        std::vector<Blocks> sides = sidesOf(group, cuts);
        while (!cuts.empty() && (lone(sides.front()) || lone(sides.back()))) {
            cuts.erase(lone(sides.front()) ? cuts.begin() : cuts.end() - 1);
            sides = sidesOf(group, cuts);
        }
        if (cuts.empty() || std::ranges::any_of(sides, lone) || !sideBySide(sides)) {
            emitLines(group, {});
        } else if (columnsOfText(group, cuts, sides)) {
            std::vector<std::pair<size_t, size_t>> spans;  // each side's items
            for (const Blocks& side : sides) {
                const size_t begin = page_.items.size();
                order(side);
                spans.emplace_back(begin, page_.items.size());
            }
            notesBesideTheirLines(sides, cuts, spans);
        } else {
            std::vector<std::pair<double, double>> cells;
            std::ranges::copy_if(cuts, std::back_inserter(cells), [&](const auto& cut) {
                return cut.second - cut.first >= kCellGutter * lineHeight_;
            });
            emitLines(group, cells);
        }
    }
}

// Is a side of the page notes in the margin of the text beside it: lines only, far
// narrower than the text?
bool notesInAMargin(const Blocks& side, const Blocks& text) {
    const auto lines = [](const Blocks& blocks) {
        return std::ranges::none_of(blocks, [](const Block* b) { return b->columns; });
    };
    return lines(side) && lines(text) &&
           extentOf(side).width() < kNotesWidth * extentOf(text).width();
}

// Notes in a margin (a function's name beside its description, a date beside a change) go
// each before the line of the text beside it that they stand level with, not all together
// before or after the text. cuts: the gutters between the sides; spans: the items each side
// was read into, side by side.
void Layout::notesBesideTheirLines(const std::vector<Blocks>& sides,
                                   const std::vector<std::pair<double, double>>& cuts,
                                   std::vector<std::pair<size_t, size_t>> spans) {
    auto& items = page_.items;
    // The items of a span in lines: each line from an item that begins one.
    auto linesIn = [&](std::pair<size_t, size_t> span) {
        std::vector<std::vector<TextItem>> lines;
        for (size_t i = span.first; i < span.second; ++i) {
            if (lines.empty() || !items[i].joinsPrevious)
                lines.emplace_back();
            lines.back().push_back(items[i]);
        }
        return lines;
    };
    auto top = [&](const std::vector<TextItem>& line) {
        return straight_[size_t(line.front().regions.front())].top();
    };
    for (size_t s = 0; s < sides.size(); ++s) {
        // The text the notes belong to: the side next to them across the narrower gutter (an
        // open book's gutter is wider than a page's margin), itself no notes.
        auto gutterTo = [&](size_t t) {
            const auto& cut = cuts[std::min(s, t)];
            return cut.second - cut.first;
        };
        size_t text = s;
        for (size_t t : {s - 1, s + 1})
            if (t < sides.size() && (text == s || gutterTo(t) < gutterTo(text)))
                text = t;
        if (text == s || !notesInAMargin(sides[s], sides[text]) ||
            spans[s].first == spans[s].second)
            continue;
        const auto notes = linesIn(spans[s]);
        const auto lines = linesIn(spans[text]);
        std::vector<TextItem> merged;
        size_t note = 0;
        for (const auto& line : lines) {
            for (; note < notes.size() && top(notes[note]) < top(line) + lineHeight_ / 2; ++note)
                merged.insert(merged.end(), notes[note].begin(), notes[note].end());
            merged.insert(merged.end(), line.begin(), line.end());
        }
        for (; note < notes.size(); ++note)
            merged.insert(merged.end(), notes[note].begin(), notes[note].end());
        const size_t begin = std::min(spans[s].first, spans[text].first);
        std::ranges::move(merged, items.begin() + std::ptrdiff_t(begin));
        spans[text] = {begin, begin + merged.size()};
        spans[s] = {begin, begin};
    }
}

// A line of the reading: blocks that share a band of the page, or a band of columns.
struct ReadLine {
    QRectF bounds;
    std::vector<const Group*> parts;
    const Block* columns = nullptr;
    // Its first block: a block shares the line when it overlaps this one, not the line's
    // whole height so far (lines of small print set close together, a box of each reaching
    // into the next, would chain into one).
    QRectF first;
};

// A row of a table with a cell of two lines has its other cells set in the middle of its
// height, between the lines of that cell: a cell that came out on the next line, in a
// column the row has nothing in, and within the row's height, is the row's.
void cellsTakenIntoTheirRows(std::vector<ReadLine>& lines,
                             const std::vector<std::pair<double, double>>& cells) {
    if (cells.empty())
        return;  // no table
    auto belongsTo = [&](const ReadLine& row, const Group* g) {
        return verticalOverlap(row.bounds, g->bounds) >= kSameLine * g->bounds.height() &&
               std::ranges::none_of(row.parts, [&](const Group* r) {
                   return overlap(r->bounds.left(), r->bounds.right(), g->bounds.left(),
                                  g->bounds.right()) > 0;
               });
    };
    for (size_t i = 1; i < lines.size();) {
        ReadLine& row = lines[i - 1];
        ReadLine& line = lines[i];
        if (row.columns || line.columns) {
            ++i;
            continue;
        }
        std::vector<const Group*> stay;
        for (const Group* g : line.parts)
            if (belongsTo(row, g)) {
                row.parts.push_back(g);
                row.bounds = row.bounds.united(g->bounds);
            } else {
                stay.push_back(g);
            }
        line.parts = std::move(stay);
        if (line.parts.empty())
            lines.erase(lines.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

// Blocks read line by line, top to bottom; the parts of a line left to right, cut out
// together where close, else read apart and joined by a space — or by a tab where a
// table's gutter (cells) parts them.
void Layout::emitLines(Blocks blocks, const std::vector<std::pair<double, double>>& cells) {
    std::sort(blocks.begin(), blocks.end(),
              [](const Block* a, const Block* b) { return a->bounds.top() < b->bounds.top(); });
    std::vector<ReadLine> lines;
    for (const Block* b : blocks) {
        if (b->columns) {
            lines.push_back({b->bounds, {}, b, b->bounds});
            continue;
        }
        auto line = std::find_if(lines.begin(), lines.end(), [&](const ReadLine& l) {
            return !l.columns && verticalOverlap(l.first, b->bounds) >=
                                     kSameLine * std::min(l.first.height(), b->bounds.height());
        });
        if (line == lines.end()) {
            lines.push_back({b->bounds, {&b->parts.front()}, nullptr, b->bounds});
        } else {
            line->bounds = line->bounds.united(b->bounds);
            line->parts.push_back(&b->parts.front());
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const ReadLine& a, const ReadLine& b) {
        return a.bounds.top() < b.bounds.top();
    });
    auto cellOf = [&](double x) {
        return std::ranges::count_if(cells, [&](const auto& c) { return c.second <= x; });
    };
    cellsTakenIntoTheirRows(lines, cells);
    for (ReadLine& line : lines) {
        if (line.columns) {
            for (const Group& column : line.columns->parts)
                emit(column, 0);
            continue;
        }
        std::stable_sort(line.parts.begin(), line.parts.end(), [](const Group* a, const Group* b) {
            return a->bounds.left() < b->bounds.left();
        });
        Group part = *line.parts.front();
        char16_t joins = 0;
        for (size_t i = 1; i < line.parts.size(); ++i) {
            Group next = *line.parts[i];
            const double height = std::max(part.bounds.height(), next.bounds.height());
            const bool otherCell = cellOf(next.bounds.left()) != cellOf(part.bounds.left());
            // In a table a blank as wide as a gutter parts two cells, whether or not a
            // gutter runs down the whole table there (a block of small cells in it).
            const double gap = next.bounds.left() - part.bounds.right();
            if (!otherCell && gap < (cells.empty() ? kJoinedParts : kGutter) * height) {
                part.take(next);
                continue;
            }
            emit(part, joins);
            joins = otherCell ? u'\t' : u' ';
            part = std::move(next);
        }
        emit(part, joins);
    }
}

void Layout::emit(const Group& g, char16_t joinsPrevious) {
    std::vector<int> members = g.members;
    QRectF bounds;
    for (int m : members)
        bounds = bounds.united(boxes_[size_t(m)].corners.boundingRect());
    const QPolygonF corners = enclosing(boxes_, members);
    page_.items.push_back({g.column ? reachingToAFinalMark(corners, g) : corners,
                           bounds.toAlignedRect(), g.column, joinsPrevious, std::move(members)});
}

// The detector often leaves out a small mark (，。) that ends a column, and the mark is
// then missing from the reading: the region to cut out reaches on down by about a cell,
// short of any other text below. Blank paper there does no harm.
QPolygonF Layout::reachingToAFinalMark(const QPolygonF& corners, const Group& column) const {
    const QRectF& c = column.bounds;
    double reach = kFinalMarkReach * c.width();
    for (size_t i = 0; i < straight_.size(); ++i) {
        if (std::ranges::find(column.members, int(i)) != column.members.end())
            continue;
        const QRectF& r = straight_[i];
        if (overlap(c.left(), c.right(), r.left(), r.right()) > 0 && r.bottom() > c.bottom())
            reach = std::min(reach, r.top() - c.bottom() - 2);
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

ReadingPlan layOutPage(const std::vector<TextBox>& boxes, bool rightToLeft) {
    return Layout(boxes, rightToLeft).result();
}

std::vector<TextItem> arrangeText(const std::vector<TextBox>& boxes, bool rightToLeft) {
    return layOutPage(boxes, rightToLeft).items;
}

}  // namespace moye
