#pragma once

#include "platform/Error.h"

#include <QLocale>
#include <QString>
#include <cmath>

namespace moye {

// The whole number in a field's text; a text that is not one stops the operation with
// a conversion error naming it (the window's error report shows it).
inline int parseInteger(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Error(u"“" + text + u"”不是有效的整数。");
    return value;
}

// The real number in a field's text, in the system's number format (a point is taken
// too); a text that is not a finite number stops the operation with a conversion error.
inline double parseReal(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        throw Error(u"“" + text + u"”不是有效的数值。");
    return value;
}

}  // namespace moye
