#include "text/CorrectionTable.h"

#include "text/TextFile.h"

namespace moye {

CorrectionTable parseCorrectionTable(const QString& text) {
    CorrectionTable table;
    for (const QString& line : splitLines(text)) {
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

}  // namespace moye
