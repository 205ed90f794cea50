#include "engine/SidewaysText.h"

#include "engine/HanScript.h"
#include "engine/LocalOcrService.h"
#include "engine/PaddleOcr.h"
#include "engine/PageSkew.h"

#include <algorithm>

namespace moye {
namespace {

// Every column and lone square on a page of rows is read turned a quarter both ways; a
// turned reading at least kSidewaysSure, all Chinese, and kSidewaysSurer above the upright
// one stays (and one that reads a square as a single character where upright it held
// several).
constexpr float kSidewaysSure = 0.9f;
constexpr float kSidewaysSurer = 0.15f;
// A row at most this many times as wide as high is a lone square.
constexpr double kSquareRow = 1.5;
// Letters or figures read upright with this confidence are read so (see latinReadUpright).
constexpr float kLatinUpright = 0.5f;
// A gap down a strip of characters set sideways this many times wider than its usual gap,
// and wider than a character, parts two labels (座位号 and 考场号 down a sealing strip).
constexpr double kLabelsApart = 3.0;

// The region's corners turned a quarter: its top edge then runs up its left side (text set
// sideways to be read from the foot up) or, with `upwards` false, down its right side.
TextBox turnedAQuarter(const QPolygonF& corners, bool upwards) {
    if (corners.size() != 4)
        return TextBox{corners};
    QPolygonF turned;
    for (int k = 0; k < 4; ++k)
        turned << corners[(k + (upwards ? 3 : 1)) % 4];
    return TextBox{turned};
}

// Squares of one strip: one above the other, overlapping across by half the narrower,
// with nothing else on the page between them.
bool oneAboveTheOther(const QRect& a, const QRect& b, const std::vector<QRect>& page) {
    const int left = std::max(a.left(), b.left()), right = std::min(a.right(), b.right());
    if (2 * (right - left) < std::min(a.width(), b.width()))
        return false;
    const QRect& upper = a.top() < b.top() ? a : b;
    const QRect& lower = a.top() < b.top() ? b : a;
    if (lower.top() < upper.center().y())
        return false;
    const QRect between(QPoint(left, upper.bottom() + 1), QPoint(right, lower.top() - 1));
    return between.isEmpty() || std::ranges::none_of(page, [&](const QRect& r) {
               return r != a && r != b && r.intersects(between);
           });
}

// Letters or figures alone read upright with some confidence are no text set sideways (a
// table's cell of 111 reads as 三 turned).
bool latinReadUpright(const TextRead& r) {
    return r.confidence >= kLatinUpright && !r.characters.isEmpty() &&
           std::ranges::all_of(r.characters, [](const ReadChar& c) {
               return c.c < 0x80 && QChar::isLetterOrNumber(c.c);
           });
}

// The squares of a strip (top to bottom in the page set straight) as lines, in the order they read
// (from the foot up when the text reads up), a line for each label set apart.
QList<ReadItem> stripRead(const QList<ReadItem>& items, const std::vector<QRect>& straight,
                          const std::vector<qsizetype>& strip, bool up) {
    std::vector<int> gaps;
    for (size_t k = 1; k < strip.size(); ++k)
        gaps.push_back(straight[size_t(strip[k])].top() - straight[size_t(strip[k - 1])].bottom());
    std::vector<int> sorted = gaps;
    const int usual =
        sorted.empty()
            ? 0
            : (std::ranges::nth_element(sorted, sorted.begin() + std::ptrdiff_t(sorted.size() / 2)),
               sorted[sorted.size() / 2]);
    const double apart = std::max(double(items[strip.front()].item.bounds.height()),
                                  kLabelsApart * std::max(0, usual));
    std::vector<std::vector<qsizetype>> labels{{strip.front()}};
    for (size_t k = 1; k < strip.size(); ++k) {
        if (gaps[k - 1] > apart)
            labels.emplace_back();
        labels.back().push_back(strip[k]);
    }
    if (up)
        std::ranges::reverse(labels);
    QList<ReadItem> lines;
    for (std::vector<qsizetype>& label : labels) {
        if (up)
            std::ranges::reverse(label);
        ReadItem joined = items[label.front()];
        joined.characters.clear();
        joined.text.clear();
        joined.item.joinsPrevious = 0;
        for (size_t k = 0; k < label.size(); ++k) {
            const ReadItem& part = items[label[k]];
            for (ReadChar c : part.characters) {
                c.left = c.right = -1;  // no place along the joined line
                joined.characters << c;
            }
            joined.text += part.text;
            joined.confidence = std::min(joined.confidence, part.confidence);
            if (k > 0) {
                joined.item.bounds = joined.item.bounds.united(part.item.bounds);
                joined.item.regions.insert(joined.item.regions.end(), part.item.regions.begin(),
                                           part.item.regions.end());
            }
        }
        joined.item.corners = QPolygonF(QRectF(joined.item.bounds)).mid(0, 4);
        lines << joined;
    }
    return lines;
}

// The columns and lone squares of a page read turned a quarter either way, and which way
// each is set.
class TurnedReadings {
public:
    TurnedReadings(const std::vector<TextItem>& items, const std::vector<QRect>& straight,
                   const std::vector<TextRead>& upright)
        : items_(items), upright_(upright), slot_(items.size(), -1), page_(straight) {}

    // Reads every column and lone square turned; false when there is none.
    bool read(const PaddleOcr& ocr, const QImage& picture) {
        std::vector<QImage> turned;
        for (size_t i = 0; i < items_.size(); ++i) {
            if ((!items_[i].column && !square(i)) || items_[i].corners.size() != 4 ||
                latinReadUpright(upright_[i]))
                continue;
            slot_[i] = int(turned.size() / 2);
            for (bool upwards : {true, false})
                turned.push_back(
                    PaddleOcr::crop(picture, turnedAQuarter(items_[i].corners, upwards)));
        }
        if (turned.empty())
            return false;
        turnedReads_ = ocr.recognize(turned);
        return true;
    }

    const TextRead& reading(size_t i, Set way) const {
        return turnedReads_[size_t(2 * slot_[i] + (way == Set::ReadingUp ? 0 : 1))];
    }

    // Far surer turned than upright, or a square read upright as more characters than one.
    void setWhereFarSurer(std::vector<Set>& set) const {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (slot_[i] < 0)
                continue;
            const Set way =
                reading(i, Set::ReadingUp).confidence >= reading(i, Set::ReadingDown).confidence
                    ? Set::ReadingUp
                    : Set::ReadingDown;
            const bool crowded =
                square(i) && reading(i, way).characters.size() == 1 && hanCount(upright_[i]) > 1;
            if (sure(i, way) &&
                (reading(i, way).confidence >= upright_[i].confidence + kSidewaysSurer || crowded))
                set[i] = way;
        }
    }

    // A square of a strip one of whose squares reads sideways, sure read the same way, is
    // set so too; a square set sideways alone in its strip is not.
    void setWithTheirStrips(std::vector<Set>& set) const {
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t i = 0; i < items_.size(); ++i)
                for (Set way : {Set::ReadingUp, Set::ReadingDown})
                    if (slot_[i] >= 0 && set[i] == Set::Upright && square(i) && sure(i, way) &&
                        inAStripSetSo(i, way, set)) {
                        set[i] = way;
                        grew = true;
                    }
        }
        std::vector<Set> settled(set);
        for (size_t i = 0; i < items_.size(); ++i)
            if (set[i] != Set::Upright && square(i) && !inAStripSetSo(i, set[i], set))
                settled[i] = Set::Upright;
        set = settled;
    }

private:
    bool square(size_t i) const {
        const QRect& b = items_[i].bounds;
        return !items_[i].column && b.width() <= kSquareRow * b.height();
    }
    static qsizetype hanCount(const TextRead& r) {
        return std::ranges::count_if(r.characters, [](const ReadChar& c) { return isHan(c.c); });
    }
    // Sure, and Chinese: turned, a table's cells read as letters and figures as well.
    bool sure(size_t i, Set way) const {
        const TextRead& r = reading(i, way);
        return !r.characters.isEmpty() && r.confidence >= kSidewaysSure &&
               hanCount(r) == r.characters.size();
    }
    bool inAStripSetSo(size_t i, Set way, const std::vector<Set>& set) const {
        for (size_t j = 0; j < items_.size(); ++j)
            if (j != i && set[j] == way && square(j) && oneAboveTheOther(page_[i], page_[j], page_))
                return true;
        return false;
    }

    const std::vector<TextItem>& items_;
    const std::vector<TextRead>& upright_;
    std::vector<int> slot_;  // each item's turned readings: 2 slot (up) and 2 slot + 1 (down)
    const std::vector<QRect>& page_;  // each item's bounds in the page set straight
    std::vector<TextRead> turnedReads_;
};

}  // namespace

std::vector<QRect> straightBounds(const std::vector<TextItem>& items, double skew, QPointF centre) {
    const QTransform turn = deskewing(skew, centre);
    std::vector<QRect> out;
    for (const TextItem& item : items) {
        QRect r = item.bounds;
        r.moveCenter(turn.map(QPointF(item.bounds.center())).toPoint());
        out.push_back(r);
    }
    return out;
}

std::vector<TextRead> sidewaysTextTurned(const PaddleOcr& ocr, const QImage& picture,
                                         const std::vector<TextItem>& items,
                                         const std::vector<QRect>& straight,
                                         std::vector<TextRead> reads, std::vector<Set>& set) {
    set.assign(items.size(), Set::Upright);
    const auto columns = std::ranges::count_if(items, [](const TextItem& i) { return i.column; });
    if (2 * size_t(columns) >= items.size())
        return reads;  // a page of columns: upright is how it reads
    TurnedReadings turned(items, straight, reads);
    if (!turned.read(ocr, picture))
        return reads;
    turned.setWhereFarSurer(set);
    turned.setWithTheirStrips(set);
    for (size_t i = 0; i < items.size(); ++i)
        if (set[i] != Set::Upright)
            reads[i] = turned.reading(i, set[i]);
    return reads;
}

void sidewaysCharactersJoined(QList<ReadItem>& items, const std::vector<Set>& set,
                              const std::vector<QRect>& straight) {
    auto sideways = [&](qsizetype i) {
        return set[size_t(i)] != Set::Upright && !items[i].item.column;
    };
    std::vector<bool> taken(size_t(items.size()), false);
    QList<ReadItem> out;
    char16_t carried = 0;  // how a part after a square taken away joins
    bool carrying = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (taken[size_t(i)]) {
            continue;
        }
        if (!sideways(i)) {
            ReadItem item = items[i];
            if (carrying && item.item.joinsPrevious)
                item.item.joinsPrevious = carried;
            carrying = false;
            out << item;
            continue;
        }
        // The strip: squares read the same way, chained one above the other.
        std::vector<qsizetype> strip{i};
        for (size_t k = 0; k < strip.size(); ++k)
            for (qsizetype j = i + 1; j < items.size(); ++j)
                if (!taken[size_t(j)] && sideways(j) && set[size_t(j)] == set[size_t(i)] &&
                    std::ranges::find(strip, j) == strip.end() &&
                    oneAboveTheOther(straight[size_t(strip[k])], straight[size_t(j)], straight))
                    strip.push_back(j);
        for (qsizetype j : strip)
            taken[size_t(j)] = true;
        std::ranges::sort(strip, [&](qsizetype a, qsizetype b) {
            return straight[size_t(a)].top() < straight[size_t(b)].top();
        });
        for (const ReadItem& line :
             stripRead(items, straight, strip, set[size_t(i)] == Set::ReadingUp))
            out << line;
        carried = items[i].item.joinsPrevious;
        carrying = true;
    }
    items = out;
}

}  // namespace moye
