// The launcher: replaces itself with bin/moye_ocr beside itself, or explains why it
// cannot. The common path loads no library beyond the C++ runtime.
#include "launcher/Start.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    const std::string folder = moye::start::ownProgramFolder();
    const std::string program = moye::start::mainProgramPath(folder);
    if (moye::start::isFile(program)) {
        moye::start::replaceWithMainProgram(program);
        return 0;  // present but not startable: the launcher ends without a message
    }
    std::string error;
    const int code = moye::start::runMessageWindow(moye::start::messageWindowModulePath(folder),
                                                   argc, argv, folder, error);
    if (code >= 0)
        return code;
    // Without its window the launcher still says why nothing starts.
    std::fprintf(stderr, "%s does not exist; the program cannot start. (%s)\n", program.c_str(),
                 error.c_str());
    return 1;
}
