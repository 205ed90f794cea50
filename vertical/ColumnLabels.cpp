/*
 * Strips column labels in place, so that "列12 abc" becomes "abc".
 */
#include "vertical/ColumnLabels.h"

namespace moye {

std::optional<qsizetype> stripColumnLabels(QStringList& lines) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString& line = lines[i];
        const qsizetype space = line.indexOf(u' ');
        if (!line.startsWith(u'列') || space < 0)
            continue;
        bool number = false;
        // An empty middle, as in "列 abc", is no number either and ends the work.
        line.mid(1, space - 1).toInt(&number);
        if (!number)
            return i;
        line.remove(0, space + 1);
    }
    return std::nullopt;
}

}  // namespace moye
