#pragma once

#include <functional>

class QWidget;

namespace moye {

// Runs `work` once, on the event loop, after the first frame of `window` has been
// painted, or `latestMs` after the call for a window that is not painted by then (mapped
// on a desktop nobody looks at): for what the window does not need to show itself.
void afterFirstFrame(QWidget& window, std::function<void()> work, int latestMs = 3000);

}  // namespace moye
