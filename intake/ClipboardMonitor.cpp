#include "intake/ClipboardMonitor.h"

#include <QHashFunctions>

namespace moye {

size_t pictureFingerprint(const QImage& picture) {
    size_t seed = qHashMulti(0, picture.width(), picture.height(), int(picture.format()));
    // Line by line: the padding at the end of a line holds no pixels.
    const qsizetype lineBytes = (qsizetype(picture.width()) * picture.depth() + 7) / 8;
    for (int y = 0; y < picture.height(); ++y)
        seed = qHashBits(picture.constScanLine(y), size_t(lineBytes), seed);
    return seed;
}

bool ClipboardMonitor::isNew(const QImage& picture) const {
    return last_ != pictureFingerprint(picture);
}

void ClipboardMonitor::pasted(const QImage& picture) {
    last_ = pictureFingerprint(picture);
}

}  // namespace moye
