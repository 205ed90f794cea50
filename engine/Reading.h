#pragma once

#include <QList>
#include <QString>

namespace moye {

// One character as a reader gave it.
struct ReadChar {
    char32_t c = 0;
    float confidence = 1;  // 0..1; negative when not known (another reader's character)
    // The reader's next likeliest characters at this place (PP-OCR), likeliest first.
    QList<char32_t> alternatives = {};
    // Where the character stands along its line, as shares of the line's length from its
    // start (0..1); negative when the reader does not tell.
    float left = -1, right = -1;
    bool placed() const { return left >= 0 && right >= left; }
    // A second reader read this place as another character (it then stands first among
    // the alternatives) or saw a character here the first reader did not.
    bool disagreed = false;
    // How likely the recognizer found a space between the character before and this one,
    // at its likeliest step (0..1); negative when the reader does not tell.
    float spaceBefore = -1;
};
using Reading = QList<ReadChar>;

QString textOf(const Reading& reading);

}  // namespace moye
