#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTextCursor>
#include <functional>
#include <optional>

class QTextDocument;

namespace moye {

struct PlacedChar;
struct PlacedLine;

// A character below this confidence is worth a second look. Measured on a rendered page of
// 169 characters read by the embedded service: its two misreadings had 0.945 and 0.76, the
// characters read right mostly 0.97 and more, so about one in twenty gets a mark.
constexpr double DoubtfulBelow = 0.95;

// Whether a placed character is worth a second look: read with a confidence below
// DoubtfulBelow, or read differently by the two readers however sure the one taken was.
bool isDoubtful(const PlacedChar& c);

// Where each placed character of an entry stands in the entry's text (its offset; a
// character of two UTF-16 units covers both; -1 for a space the text does not have there).
// The characters may leave out the text's spaces. Empty when the characters do not spell
// the text, so no character is tied to the wrong place.
QList<qsizetype> charOffsets(const PlacedLine& entry);

// The piece of the picture shown beside a doubtful character: the character with some of
// its line around it, and where the character lies in that piece.
struct CharCrop {
    QImage picture;
    QRect mark;
};
CharCrop cropAround(const QImage& picture, const QRect& charBox, const QRect& lineBox);

// What the proofreading knows of the text in the upper pane: the boxes of the lines of the
// last recognition, each tied to the text it gave there, and the characters the reader
// doubted, each tied to its character with its piece of the picture. The ties are cursors
// of the pane's document, so they move with every edit; a line or a character edited away
// loses its tie, the others keep theirs.
class ProofLinks {
public:
    explicit ProofLinks(QTextDocument* document);

    // --- The lines of the last recognition
    // A recognition of a picture of `size` pixels begins: the lines of the one before go.
    void startLines(QSize pictureSize);
    // The picture the lines belong to is gone (another one loaded, turned).
    void dropLines();
    QSize pictureSize() const { return pictureSize_; }
    // One line: its box in pixels of the picture, and its text at [start, end) of the
    // document. A line without text is not kept.
    void addLine(const QRect& box, int start, int end);
    qsizetype lineCount() const { return lines_.size(); }
    QRect lineBox(qsizetype line) const { return lines_[line].box; }
    // The line's text as it stands after the edits; nullopt once it was edited away.
    std::optional<std::pair<int, int>> lineText(qsizetype line) const;
    // The line whose text holds `position` (both ends included); else the nearest line
    // before it in the same paragraph, else the nearest after it there; -1 for none.
    int lineAt(int position) const;

    // --- Doubtful characters (kept across recognitions, until edited away)
    struct Doubt {
        double confidence = -1;
        CharCrop crop;
        QStringList alternatives = {};  // to pick from instead, likeliest first
        bool disagreed = false;         // the two readers gave different characters
    };
    void addDoubt(int start, int length, Doubt doubt);
    qsizetype doubtCount() const { return doubts_.size(); }
    const Doubt& doubt(qsizetype index) const { return doubts_[index].info; }
    // The character's place now; nullopt once it was edited away or replaced.
    std::optional<std::pair<int, int>> doubtText(qsizetype index) const;
    // The places of every doubtful character still in the text, in the order of the text.
    QList<std::pair<int, int>> doubtRanges() const;
    // The first doubtful character that starts after `position`, from the top again past
    // the last one; -1 when there is none.
    int nextDoubt(int position) const;

    // After every change of the document, with its place and the lengths taken out and put
    // in: ties whose text is gone are let go for good, so that text typed later where they
    // were does not take them up again. A line stays one paragraph: paragraphs pasted at its
    // start or end are not its own, and of a line that came to hold a paragraph break
    // otherwise (a new paragraph typed before it key by key, the line broken in two) the
    // longest piece stays the line.
    // True when a doubtful character was let go or the edit was at one's edge: the marks
    // shown need drawing again.
    bool settle(int position = 0, int removed = 0, int added = 0);

    // Text the program puts in at `position` (the lines of a recognition) belongs to no
    // line that begins or ends there.
    void insertByProgram(int position, const std::function<void()>& insert);

private:
    struct Range {
        QTextCursor start;
        QTextCursor end;
        bool alive() const { return !start.isNull() && start.position() < end.position(); }
    };
    struct Line {
        QRect box;
        Range text;
    };
    struct DoubtEntry {
        Range text;
        int length = 0;
        Doubt info;
    };
    Range rangeOf(int start, int end, bool grows) const;
    void keepOneParagraph(Range& range) const;

    QTextDocument* document_;
    QSize pictureSize_;
    QList<Line> lines_;
    QList<DoubtEntry> doubts_;
};

}  // namespace moye
