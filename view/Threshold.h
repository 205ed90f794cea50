#pragma once

#include <QImage>
#include <QString>

namespace moye {

// The grey level from which a pixel turns white for a threshold value: Round((1 − v) ×
// 255), kept within 0 (everything white) and 256 (everything black).
int thresholdLevel(double value);

// The picture in black and white: a pixel turns white when its grey, Round(0.30 red +
// 0.59 green + 0.11 blue), reaches the level, black otherwise. Alpha stays as it was.
// 24- and 32-bit pictures keep their format; pictures of other depths (palette, 16-bit,
// 1-bit) come back in 32 bits.
QImage applyThreshold(const QImage& source, int level);

// The threshold field's text for a value, with one or two decimals ("0.0#").
QString thresholdText(double value);

}  // namespace moye
