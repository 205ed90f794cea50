#include "ocr/ProofLinks.h"

#include "ocr/PageOutput.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace moye {

bool isDoubtful(const PlacedChar& c) {
    return c.disagreed || (c.confidence >= 0 && c.confidence < DoubtfulBelow);
}

QList<qsizetype> charOffsets(const PlacedLine& entry) {
    QList<qsizetype> offsets;
    offsets.reserve(entry.chars.size());
    const QString& text = entry.text;
    qsizetype t = 0;
    for (const PlacedChar& c : entry.chars) {
        if (c.text.trimmed().isEmpty()) {
            // A space the reader placed: the text's own, when it has one here.
            if (!c.text.isEmpty() && text.mid(t, c.text.size()) == c.text) {
                offsets << t;
                t += c.text.size();
            } else {
                offsets << -1;
            }
            continue;
        }
        while (t < text.size() && text[t].isSpace())
            ++t;
        if (text.mid(t, c.text.size()) != c.text)
            return {};
        offsets << t;
        t += c.text.size();
    }
    return offsets;
}

CharCrop cropAround(const QImage& picture, const QRect& charBox, const QRect& lineBox) {
    const int side = std::max(charBox.width(), charBox.height());
    const int margin = std::max(2, side / 4);
    // Two characters' room on either side along the line, a little across it.
    const bool vertical = lineBox.isValid() && lineBox.height() > lineBox.width();
    QRect area = vertical ? charBox.adjusted(-margin, -2 * side, margin, 2 * side)
                          : charBox.adjusted(-2 * side, -margin, 2 * side, margin);
    if (lineBox.isValid())
        area &= lineBox.adjusted(-margin, -margin, margin, margin);
    area |= charBox.adjusted(-margin, -margin, margin, margin);
    area &= picture.rect();
    if (area.isEmpty())
        return {};
    // In grey: the popup is for reading the character, and a long batch keeps many pieces.
    return {picture.copy(area).convertToFormat(QImage::Format_Grayscale8),
            charBox.translated(-area.topLeft()) & QRect(QPoint(), area.size())};
}

ProofLinks::ProofLinks(QTextDocument* document) : document_(document) {}

ProofLinks::Range ProofLinks::rangeOf(int start, int end, bool grows) const {
    Range range{QTextCursor(document_), QTextCursor(document_)};
    range.start.setPosition(start);
    range.end.setPosition(end);
    // A line takes in what is typed at either of its ends; a character takes in nothing.
    range.start.setKeepPositionOnInsert(grows);
    range.end.setKeepPositionOnInsert(!grows);
    return range;
}

void ProofLinks::startLines(QSize pictureSize) {
    lines_.clear();
    pictureSize_ = pictureSize;
}

void ProofLinks::dropLines() {
    lines_.clear();
    pictureSize_ = {};
}

void ProofLinks::addLine(const QRect& box, int start, int end) {
    if (start >= end || box.isEmpty())
        return;
    lines_ << Line{box, rangeOf(start, end, true)};
}

std::optional<std::pair<int, int>> ProofLinks::lineText(qsizetype line) const {
    const Range& r = lines_[line].text;
    if (!r.alive())
        return std::nullopt;
    return std::pair{r.start.position(), r.end.position()};
}

int ProofLinks::lineAt(int position) const {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Range& r = lines_[i].text;
        if (r.alive() && r.start.position() <= position && position <= r.end.position())
            return int(i);
    }
    // Between lines of one paragraph (a column's label, text typed after a line): the
    // line before, else the one after.
    const QTextBlock block = document_->findBlock(position);
    const int blockEnd = block.position() + block.length() - 1;
    int before = -1, after = -1;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Range& r = lines_[i].text;
        if (!r.alive())
            continue;
        const int start = r.start.position(), end = r.end.position();
        if (end < position && end >= block.position() &&
            (before < 0 || end > lines_[before].text.end.position()))
            before = int(i);
        if (start > position && start <= blockEnd &&
            (after < 0 || start < lines_[after].text.start.position()))
            after = int(i);
    }
    return before >= 0 ? before : after;
}

void ProofLinks::addDoubt(int start, int length, Doubt doubt) {
    if (length <= 0)
        return;
    doubts_ << DoubtEntry{rangeOf(start, start + length, false), length, std::move(doubt)};
}

std::optional<std::pair<int, int>> ProofLinks::doubtText(qsizetype index) const {
    const DoubtEntry& d = doubts_[index];
    if (!d.text.alive() || d.text.end.position() - d.text.start.position() != d.length)
        return std::nullopt;
    return std::pair{d.text.start.position(), d.text.end.position()};
}

QList<std::pair<int, int>> ProofLinks::doubtRanges() const {
    QList<std::pair<int, int>> ranges;
    for (qsizetype i = 0; i < doubts_.size(); ++i)
        if (const auto r = doubtText(i))
            ranges << *r;
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

int ProofLinks::nextDoubt(int position) const {
    int next = -1, first = -1;
    for (qsizetype i = 0; i < doubts_.size(); ++i) {
        const auto r = doubtText(i);
        if (!r)
            continue;
        if (first < 0 || r->first < doubtText(first)->first)
            first = int(i);
        if (r->first > position && (next < 0 || r->first < doubtText(next)->first))
            next = int(i);
    }
    return next >= 0 ? next : first;
}

bool ProofLinks::settle(int position, int removed, int added) {
    // Paragraphs put in at once at a line's start or end (pasted) are not the line's.
    QString put;
    if (added > 0 && removed == 0) {
        QTextCursor c(document_);
        c.setPosition(position);
        c.setPosition(std::min(position + added, document_->characterCount() - 1),
                      QTextCursor::KeepAnchor);
        put = c.selectedText();  // paragraphs end in U+2029 here
    }
    const qsizetype firstBreak = put.indexOf(QChar::ParagraphSeparator);
    const qsizetype lastBreak = put.lastIndexOf(QChar::ParagraphSeparator);
    for (Line& line : lines_) {
        Range& r = line.text;
        if (r.alive() && firstBreak >= 0) {
            if (r.start.position() == position)
                r.start.setPosition(position + int(lastBreak) + 1);
            if (r.end.position() == position + added)
                r.end.setPosition(position + int(firstBreak));
        }
        if (r.alive() && added > 0 && r.start.position() <= position + added &&
            position <= r.end.position())
            keepOneParagraph(r);
        if (!r.alive())
            r = {};
    }
    bool marksMoved = false;
    for (qsizetype i = 0; i < doubts_.size(); ++i) {
        const std::optional<std::pair<int, int>> at = doubtText(i);
        if (!at) {
            doubts_[i].text = {};
            marksMoved = true;
        } else if (at->second >= position && at->first <= position + added) {
            marksMoved = true;  // an edit at its edge
        }
    }
    // Characters edited away are of no more use; lines keep their places in the list,
    // which the view's boxes follow.
    doubts_.removeIf([](const DoubtEntry& d) { return d.text.start.isNull(); });
    return marksMoved;
}

void ProofLinks::keepOneParagraph(Range& range) const {
    QTextCursor text(document_);
    text.setPosition(range.start.position());
    text.setPosition(range.end.position(), QTextCursor::KeepAnchor);
    const QString typed = text.selectedText();  // paragraphs end in U+2029 here
    if (!typed.contains(QChar::ParagraphSeparator))
        return;
    // A recognised line is one paragraph: of a line broken in two, or with a paragraph
    // typed at its start or end, the longest piece stays the line.
    qsizetype best = 0, bestLength = -1;
    qsizetype from = 0;
    for (const QStringView piece : QStringView(typed).split(QChar::ParagraphSeparator)) {
        if (piece.size() >= bestLength) {  // the later piece on a tie: typed before it
            best = from;
            bestLength = piece.size();
        }
        from += piece.size() + 1;
    }
    const int start = range.start.position() + int(best);
    range.start.setPosition(start);
    range.end.setPosition(start + int(bestLength));
}

void ProofLinks::insertByProgram(int position, const std::function<void()>& insert) {
    QList<QTextCursor*> flipped;
    for (Line& line : lines_) {
        if (!line.text.alive())
            continue;
        if (line.text.start.position() == position)
            flipped << &line.text.start;
        if (line.text.end.position() == position)
            flipped << &line.text.end;
    }
    for (QTextCursor* c : flipped)
        c->setKeepPositionOnInsert(!c->keepPositionOnInsert());
    insert();
    for (QTextCursor* c : flipped)
        c->setKeepPositionOnInsert(!c->keepPositionOnInsert());
}

}  // namespace moye
