#pragma once

#include <functional>

namespace moye {

class Dialogs;

// Runs one event handler; any exception it lets escape is shown to the user as the
// window's general error report, so the program never dies from a handler.
void runGuarded(Dialogs& dialogs, const std::function<void()>& handler);

}  // namespace moye
