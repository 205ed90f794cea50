#pragma once

#include <QList>
#include <QString>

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

}  // namespace moye
