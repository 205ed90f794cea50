/*
 * Parses a table of wrong=right lines, applies it to text and finds the way back from a replaced
 * word to its wrong form. Both lookups work only from the table and the current text, since no
 * record of the replacements is kept. A value that also stood in the text before is therefore
 * matched too.
 */
#include "text/CorrectionTable.h"

#include "text/TextFile.h"

namespace moye {

CorrectionTable parseCorrectionTable(const QString& text) {
    CorrectionTable table;
    for (const QString& line : splitLines(text)) {
        // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            table.append({QString(), QString()});
        else
            table.append({line.left(eq), line.mid(eq + 1)});
    }
    return table;
}

CorrectionTable loadCorrectionTable(const QString& path) {
    return parseCorrectionTable(readTextFile(path).text);
}

QString applyCorrectionTable(const CorrectionTable& table, QString text) {
    // Order matters: with A=B before B=C an A ends as C, in the reverse order as B.
    for (const CorrectionEntry& entry : table)
        if (!entry.name.isEmpty())  // an empty name would insert the value everywhere
            text.replace(entry.name, entry.value, Qt::CaseSensitive);
    return text;
}

std::optional<QString> restoredWord(const CorrectionTable& table, const QString& word) {
    if (word.isEmpty())
        return std::nullopt;
    for (const CorrectionEntry& entry : table)
        if (!entry.name.isEmpty() && entry.value == word)
            return entry.name;
    return std::nullopt;
}

std::optional<CorrectedSpan> correctedWordAt(const CorrectionTable& table, const QString& text,
                                             qsizetype position) {
    if (position < 0 || position >= text.size())
        return std::nullopt;
    std::optional<CorrectedSpan> best;
    for (const CorrectionEntry& entry : table) {
        const qsizetype length = entry.value.size();
        // Using >= keeps the earlier entry when lengths are equal.
        if (entry.name.isEmpty() || length == 0 || (best && best->length >= length))
            continue;
        // An occurrence covering the position starts at most length - 1 before it.
        for (qsizetype from = std::max<qsizetype>(0, position - length + 1); from <= position;) {
            const qsizetype at = text.indexOf(entry.value, from);
            // Later occurrences lie further right still, so this entry cannot cover the position.
            if (at < 0 || at > position)
                break;
            if (at + length > position) {
                best = CorrectedSpan{at, length, entry.name};
                break;
            }
            from = at + 1;
        }
    }
    return best;
}

}  // namespace moye
