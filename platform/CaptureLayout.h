#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

namespace moye {

// A compositor's screenshot shows the whole desktop in its own layout, at the largest
// scale of its screens. For each screen (geometries in the window system's coordinates)
// the part of such a picture that shows it; nullopt when the picture does not match the
// layout (it then cannot be laid over the screens one part per screen).
std::optional<QList<QRect>> screenPartsOf(QSize picture, const QList<QRect>& screens);

}  // namespace moye
