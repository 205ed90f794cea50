#pragma once

#include <QStringList>
#include <optional>

namespace moye {

// Column labels taken off the lines, in order: a line that begins with "列" and holds a
// space loses everything up to and including its first space, provided what lies
// between "列" and that space is a whole number. Other lines stay as they are. Returns
// the index of the first line whose label is not a number; the work stops there and
// the lines before it stay changed.
std::optional<qsizetype> stripColumnLabels(QStringList& lines);

}  // namespace moye
