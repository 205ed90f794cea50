#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace moye {

// One wrong=right line of an error-word table. A line without "=" has an empty name
// and changes nothing.
struct CorrectionEntry {
    QString name;   // the text searched for: before the first "="
    QString value;  // the replacement: everything after it, further "=" included
};

// The current error-word table, in file order.
using CorrectionTable = QList<CorrectionEntry>;

CorrectionTable parseCorrectionTable(const QString& text);
// Reads a table file (encoding rules of TextFile); throws moye::Error on failure.
CorrectionTable loadCorrectionTable(const QString& path);

// Every entry in table order replaces all occurrences of its name by its value, case
// sensitive, left to right without overlaps; each works on the result of the one before.
QString applyCorrectionTable(const CorrectionTable& table, QString text);

// The name of the first entry whose value is exactly `word`: the wrong form that a
// double click puts back. Entries with an empty name were never applied and restore
// nothing (putting back an empty name would delete the word).
std::optional<QString> restoredWord(const CorrectionTable& table, const QString& word);

// A replaced word under the pointer: where it lies in the text and its wrong form.
struct CorrectedSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    QString wrong;
};
// The value of an entry that covers the character at `position` of `text`, for prose
// with no spaces between words, where a double click selects a whole run: the longest
// such value, the first entry in table order among equals. Entries with an empty name
// or value restore nothing.
std::optional<CorrectedSpan> correctedWordAt(const CorrectionTable& table, const QString& text,
                                             qsizetype position);

}  // namespace moye
