#pragma once

#include "ocr/CommandLine.h"

namespace moye {

class Clock;
class SettingsStore;

// The command line over the window's settings file: the usage counters, the own key
// pair and a valid token come from set.dat, and the counters and a new token go back to
// it as the window keeps them. Returns the run's CommandLineStatus.
int recognizeWithSettings(const CommandLineRequest& request, HttpClient& client,
                          const DeploySettings& settings, SettingsStore& store, const Clock& clock,
                          QTextStream& out, QTextStream& err);

}  // namespace moye
