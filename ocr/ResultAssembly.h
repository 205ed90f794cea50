#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace moye {

// One positioned line of a whole-page vertical reply.
struct Tweizhishibie {
    qint32 top = 0;
    qint32 left = 0;  // its column number after ordering
    qint32 index = 0;
};

// Orders the records for vertical reading: by left (descending right to left, ascending
// otherwise; equal lefts keep their order), a gap of 10 pixels or more between
// neighbours starts a new column (numbered from 1 into `left`), then by top inside each
// column. O(n log n).
void OrderPositionedWords(bool rightToLeft, QList<Tweizhishibie>& records);

// The integer value of a text, 0 when it is not one.
int IntOrZero(const QString& text);

// One entry of "words_result": its text, decoded (a recognised backslash shows once),
// and its position when the operation gives one.
struct RecognizedWords {
    QString words;
    QString top;  // as in the reply, read with IntOrZero
    QString left;
};

// The entries of the reply's "words_result" array; nullopt when the reply has none (the
// table operation answers in another form).
std::optional<QList<RecognizedWords>> parseWordsResult(const QString& reply);

// What a refused reply gets before the raw reply: the quota line for error_code 17,
// the concurrency line for any other refusal; empty when the reply holds no error_msg.
QString refusalExplanation(const QString& reply);

// Where one entry of "words_result" stands in a line of the pane: its index and its span.
struct EntrySpan {
    qsizetype entry = 0;
    qsizetype offset = 0;  // in the line's text
    qsizetype length = 0;
};

// One line the pane gets from a reply, with the spans of the entries that make it (none
// for a line that is not recognised text: a refusal, the raw reply).
struct PaneLine {
    QString text;
    QList<EntrySpan> spans;
};

// Whole-page vertical mode: the words joined with "X" per column, in reading order.
QStringList verticalLines(const QList<RecognizedWords>& words, bool rightToLeft);
QList<PaneLine> verticalPaneLines(const QList<RecognizedWords>& words, bool rightToLeft);

// The lines a reply gives outside column mode: the recognised lines (or, for the whole
// page with word positions, the columns in reading order); a reply without words gives
// the refusal explanation, when there is one, then the reply as it came; a service that
// could not run gives only its own line.
QStringList resultLines(const QString& reply, bool wholePageVertical, bool rightToLeft);
// The same lines with the spans of the entries in them.
QList<PaneLine> resultPaneLines(const QString& reply, bool wholePageVertical, bool rightToLeft);

// Column mode: the column's words joined with "X", labelled with its number counted from
// the right: "列" + (columns drawn − next column + 2) + " " + text.
QString columnLine(const QList<RecognizedWords>& words, int columnsDrawn, int nextColumn);
PaneLine columnPaneLine(const QList<RecognizedWords>& words, int columnsDrawn, int nextColumn);

}  // namespace moye
