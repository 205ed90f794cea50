#include "text/TextEdits.h"

#include <algorithm>

namespace moye {
namespace {

// The edit that turns the piece `before` (at `at` in the whole text) into `after`, trimmed
// of what both begin and end with; none for equal pieces.
void addMiddle(QList<TextEdit>& edits, QStringView before, qsizetype at, QStringView after) {
    qsizetype head = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (head < shorter && before[head] == after[head])
        ++head;
    // A surrogate pair is never cut in two.
    if (head > 0 && head < before.size() && before[head].isLowSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < shorter - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    if (tail > 0 && tail < before.size() - head && before[before.size() - tail].isLowSurrogate())
        --tail;
    if (head == before.size() && head == after.size())
        return;
    edits << TextEdit{at + head, before.size() - head - tail,
                      after.mid(head, after.size() - head - tail).toString()};
}

}  // namespace

QList<TextEdit> changedSpans(const QString& before, const QString& after) {
    QList<TextEdit> edits;
    if (before == after)
        return edits;
    const QList<QStringView> old = QStringView(before).split(u'\n');
    const QList<QStringView> now = QStringView(after).split(u'\n');
    if (old.size() != now.size()) {
        addMiddle(edits, before, 0, after);
        return edits;
    }
    qsizetype at = 0;
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (old[i] != now[i])
            addMiddle(edits, old[i], at, now[i]);
        at += old[i].size() + 1;
    }
    return edits;
}

}  // namespace moye
