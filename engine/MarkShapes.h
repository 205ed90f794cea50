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

// Runs of one mark over and over (######## framing a code listing, I: ======== in a log)
// with as many marks as the ink shows: the recognizer needs a step between two like marks
// and reads a dense run with some of them, or none. A run that ends the reading (or is all
// of it) is counted from where it begins to the end of the line's ink, in pieces of ink of
// one size set at one pitch. With nothing read, `mark` (what a short stretch of the line
// reads as) names the mark; 0 leaves the reading as it is.
void runsOfMarksCounted(Reading& reading, const QImage& line, char32_t mark = 0);

// The first marks of a line read as nothing, when its ink is a run of like marks: the part
// of the line that holds them (its left and right edges, in pixels), to be read on its own;
// empty when the ink is no such run.
QRect firstMarksOfARun(const QImage& line);

// 日 and 曰 as their shape shows: the recognizer takes one for the other (曰嚴與敬 read as
// 日嚴與敬), but 日 stands taller than wide and 曰 wider than tall in every face. The shape
// is the ink of the character's place between its neighbours' middles.
void sunOrSayByShape(Reading& reading, const QImage& line);

// Rules read as dashes: where a line crosses the rule of a table cell (on a page turned a
// little, or a short rule under a header), the recognizer reads the rule as 一 or a dash.
// A dash whose stroke lies above or below the band where the rest of the line's print
// lies is that rule, and goes; a dash, hyphen or 一 of the print lies inside the band.
void rulesReadAsDashes(Reading& reading, const QImage& line);

// Whether a mark is one that is printed in runs (# = - * ~ + .).
bool countableMark(char32_t c);

}  // namespace moye
