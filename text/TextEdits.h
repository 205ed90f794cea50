#pragma once

#include <QList>
#include <QString>

namespace moye {

// One replacement in a text: `length` characters from `position` become `replacement`.
struct TextEdit {
    qsizetype position = 0;
    qsizetype length = 0;
    QString replacement;
    bool operator==(const TextEdit&) const = default;
};

// The edits that turn `before` into `after` and leave alone what did not change: where
// both have as many lines, each changed line's changed middle; otherwise the one span
// between what both begin and end with. In order of position (in `before`); none when the
// texts are equal. A whole-text conversion written back this way keeps what the pane ties
// to its unchanged lines and characters.
QList<TextEdit> changedSpans(const QString& before, const QString& after);

}  // namespace moye
