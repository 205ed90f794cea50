#pragma once

#include "engine/Reading.h"

#include <QImage>

namespace moye {

// Spaces between Latin words, numbers and symbols as printed. PP-OCR's recognizer,
// trained mostly on Chinese (set without spaces), drops many of them ("ln foo bar" comes
// back as "lnfoobar"): a space goes between two such characters where the line's picture
// has a blank gap between them as wide as a word space. Characters without a place along
// the line are left as they are. line: the picture of the line as it was read.
void spacesFromGaps(Reading& reading, const QImage& line);

}  // namespace moye
