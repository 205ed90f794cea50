#pragma once

#include "net/ModuleService.h"
#include "ocr/CommandLine.h"
#include "platform/DeploySettings.h"

namespace moye {

class Clock;
class HttpClient;
class SettingsStore;

// The command line over the window's settings file: the usage counters, the own key
// pair and a valid token come from set.dat, and the counters and a new token go back to
// it as the window keeps them. Returns the run's CommandLineStatus.
int recognizeWithSettings(const CommandLineRequest& request, HttpClient& client,
                          const DeploySettings& settings, SettingsStore& store, const Clock& clock,
                          QTextStream& out, QTextStream& err);

// `moye_ocr --recognize ...` or `--help`: the program runs without a window.
bool wantsCommandLine(int argc, char* argv[]);
// The command line: its options, the settings and services it works with, the run.
int runCommandLine(int argc, char* argv[]);

// What the window and the command line open alike: the file of the master key where no
// key store answers, and the embedded recognition service in its module beside the
// program.
QString masterKeyFile();
ModuleService embeddedService(const QString& programFolder);

}  // namespace moye
