#pragma once

#include <QString>

namespace moye {

// Removes the spaces the engine puts between Chinese, Japanese and Korean characters
// (and their full-width punctuation); spaces between Latin words stay.
QString removeSpacesBetweenCjk(const QString& text);

}  // namespace moye
