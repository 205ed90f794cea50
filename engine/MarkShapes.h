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

// A bullet the recognizer passed over: a small mark alone at the start of the line, in
// the middle of its height and a gap before the text, where the reading has nothing.
// It is put in as the shape printed (– • ○ ◆ ◇ ■ □).
void bulletAsPrinted(Reading& reading, const QImage& line);

}  // namespace moye
