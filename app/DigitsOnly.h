#pragma once

#include <QObject>

class QLineEdit;

namespace moye {

// Makes an edit accept only digits from the keyboard, like a numeric edit control:
// typed characters other than 0-9 are dropped, editing keys work as usual, and text
// set by the program or pasted is not checked (the handlers read it defensively).
void makeDigitsOnly(QLineEdit* edit);

// Makes an edit accept a signed real number as typed: one leading minus, digits and
// one decimal point (a point, or the system's own decimal sign). A key that would make
// anything else is refused, so the field never holds a different number from the one
// the user meant (dropping only the sign or the point would).
void makeSignedDecimal(QLineEdit* edit);

}  // namespace moye
