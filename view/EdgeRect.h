#pragma once

#include <QtGlobal>

namespace moye {

// Left, top, right, bottom in pixels of the picture (right and bottom exclusive).
struct EdgeRect {
    qint32 left = 0;
    qint32 top = 0;
    qint32 right = 0;
    qint32 bottom = 0;
};

}  // namespace moye
