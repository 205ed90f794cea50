#pragma once

#include "engine/TextLayout.h"

#include <QTransform>
#include <vector>

namespace moye {

// How far the page's text is turned, in degrees (positive: clockwise on the screen, as a
// page turned that way on the scanner), from the detected regions' long edges: lines of
// text run along their regions' long sides, columns along theirs. 0 when no region has
// a direction.
double pageSkew(const std::vector<TextBox>& boxes);

// The turn that sets text skewed by `degrees` straight, about the picture's centre.
QTransform deskewing(double degrees, QPointF centre);

}  // namespace moye
