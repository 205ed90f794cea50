#pragma once

#include <functional>

class QWidget;

namespace moye {

// Runs `work` once, on the event loop, after the first frame of `window` has been
// painted: for what the window does not need to show itself.
void afterFirstFrame(QWidget& window, std::function<void()> work);

}  // namespace moye
