#pragma once

#include "engine/Reading.h"

#include <QImage>

namespace moye {

// Marks read as the shape printed. Faces set for Taiwan and Hong Kong put the comma in
// the middle of its cell, where the recognizer, trained on marks at the foot, reads it as
// a semicolon or a quotation mark: between two Chinese characters, such a mark whose ink
// is one piece (a semicolon has two, a dot over a comma) is a comma. line: the picture
// of the line as it was read.
void marksAsPrinted(Reading& reading, const QImage& line);

}  // namespace moye
