#pragma once

#include <QImage>
#include <optional>

namespace moye {

// Lets the user drag a rectangle over a picture of the screens (Escape or the right
// button cancels). On X11 and Windows the screens are grabbed directly; on Wayland,
// where a client cannot read the screen, the desktop portal takes the picture. Returns
// the chosen area, a null picture when the user cancelled, or nullopt when no picture of
// the screens could be had. Returns when the user is done.
std::optional<QImage> captureScreenArea();

}  // namespace moye
