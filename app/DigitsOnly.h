#pragma once

#include <QObject>

class QLineEdit;

namespace moye {

// Makes an edit accept only digits from the keyboard, like a numeric edit control:
// typed characters other than 0-9 are dropped, editing keys work as usual, and text
// set by the program or pasted is not checked (the handlers read it defensively).
void makeDigitsOnly(QLineEdit* edit);

}  // namespace moye
