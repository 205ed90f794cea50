#pragma once

#include <string>

// The launcher's own start, free of Qt: finding the main program beside the launcher and
// replacing the launcher's process with it costs no more than an exec.
namespace moye::start {

// The folder of the running program file, found without an application object and
// independent of the current directory; empty when the system does not say.
std::string ownProgramFolder();

// The main program the launcher starts: bin/moye_ocr beside the launcher.
std::string mainProgramPath(const std::string& launcherFolder);

// The launcher's message window, a module in lib/ beside the launcher: Qt is loaded
// only when that window has to be shown.
std::string messageWindowModulePath(const std::string& launcherFolder);

// Whether a regular file lies at `path` (a folder of that name is no program).
bool isFile(const std::string& path);

// Runs the main program in place of the launcher: the same process, no arguments, no
// shell. Returns only when it could not be started.
void replaceWithMainProgram(const std::string& programPath);

// Shows the message window from its module and runs it until it is closed: the exit
// code, or -1 with `error` set when the module cannot be used.
int runMessageWindow(const std::string& modulePath, int argc, char** argv,
                     const std::string& launcherFolder, std::string& error);

}  // namespace moye::start
