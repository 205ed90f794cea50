#pragma once

#include "platform/Error.h"

#include <QString>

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

}  // namespace moye
