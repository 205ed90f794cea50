/*
 * Joins a reading's characters into plain text.
 */
#include "engine/Reading.h"

namespace moye {

QString textOf(const Reading& reading) {
    QString text;
    // A character beyond U+FFFF becomes two QChars, so indexes may differ.
    for (const ReadChar& c : reading)
        text += QString::fromUcs4(&c.c, 1);
    return text;
}

}  // namespace moye
