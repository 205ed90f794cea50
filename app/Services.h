#pragma once

#include "platform/DeploySettings.h"
#include "platform/ScreenMetrics.h"

#include <QString>
#include <functional>

namespace moye {

class Clock;
class Dialogs;
class SecretProtector;

// What the window gets from outside: the platform seams that tests replace, the
// deploy settings and the folders it works in.
struct Services {
    Dialogs& dialogs;
    Clock& clock;
    SecretProtector& protector;
    DeploySettings settings;
    QString programFolder;    // where the program file lies
    QString documentsFolder;  // the user's documents folder
    std::function<ScreenMetrics()> screenMetrics = readScreenMetrics;
};

}  // namespace moye
