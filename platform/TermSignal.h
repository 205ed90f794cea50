#pragma once

#include <functional>

namespace moye {

// Runs `quit` on the event loop when the process receives SIGTERM, SIGINT or SIGHUP
// (a logout, `kill`, Ctrl+C in a terminal), so the window closes as if the user had
// closed it and nothing of the shutdown is skipped. No-op where signals do not exist.
void quitOnTermSignals(std::function<void()> quit);

}  // namespace moye
