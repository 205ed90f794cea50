#pragma once

#include <QImage>
#include <optional>

namespace moye {

// Grabs every screen, shows the grab full-screen and lets the user drag a rectangle
// (Escape or the right button cancels). Returns the chosen area, a null picture when
// the user cancelled, or nullopt when no screen could be grabbed (a Wayland session
// without the desktop's screenshot portal, for instance). Returns when the user is done.
std::optional<QImage> captureScreenArea();

}  // namespace moye
