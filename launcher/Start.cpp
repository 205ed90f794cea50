/*
 * Locates the launcher's folder, tests whether the main program is there, and either starts it or
 * runs the message window from a module loaded at run time. The same set of functions is written
 * once for Windows and once for POSIX systems, and main calls them in that order. Paths travel as
 * std::string; the Windows half holds them as UTF-8 and converts them at the system calls.
 */
#include "launcher/Start.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace moye::start {

#ifdef _WIN32
namespace {

// The first call only measures, the second fills the buffer. Because the length is passed
// explicitly, no terminator is counted, and empty input gives an empty string.
std::wstring wide(const std::string& utf8) {
    std::wstring out(
        size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), int(out.size()));
    return out;
}

std::string utf8(const std::wstring& text) {
    std::string out(size_t(WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr,
                                               0, nullptr, nullptr)),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), int(out.size()),
                        nullptr, nullptr);
    return out;
}

}  // namespace

std::string ownProgramFolder() {
    std::wstring path(32768, L'\0');
    // The call returns the length without the terminator, which trims the buffer to the path. On
    // failure it returns 0, and the folder comes out empty.
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return utf8(path.substr(0, path.find_last_of(L"\\/")));
}

std::string mainProgramPath(const std::string& launcherFolder) {
    return launcherFolder + "\\bin\\moye_ocr.exe";
}

std::string messageWindowModulePath(const std::string& launcherFolder) {
    return launcherFolder + "\\lib\\moye_launcher_window.dll";
}

bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void replaceWithMainProgram(const std::string& programPath) {
    // Windows has no exec: one process with a normal window, its path quoted, then the
    // launcher ends.
    std::wstring commandLine = L"\"" + wide(programPath) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // The command line is passed as a writable buffer because CreateProcessW may change it.
    // Without an application name the program is read from that line, where the quotes keep a path
    // with blanks in one piece.
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
        // Closing the handles does not end the new process; it only gives up the launcher's hold
        // on it.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

int runMessageWindow(const std::string& modulePath, int argc, char** argv,
                     const std::string& launcherFolder, std::string& error) {
    HMODULE module = LoadLibraryW(wide(modulePath).c_str());
    if (!module) {
        error = modulePath + ": cannot be loaded";
        return -1;
    }
    using Run = int (*)(int, char**, const char*);
    // The name has to match the extern "C" export of the window module, and Run has to match its
    // signature, which no compiler checks across this cast.
    const auto run = reinterpret_cast<Run>(GetProcAddress(module, "moye_run_launcher_window"));
    if (!run) {
        error = modulePath + ": no launcher window in this module";
        return -1;
    }
    return run(argc, argv, launcherFolder.c_str());
}

#else

std::string ownProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink writes no terminator and cuts silently, so a completely filled buffer counts as a
    // failure, not as a path.
    if (n <= 0 || size_t(n) >= path.size())
        return {};
    path.resize(size_t(n));
    return path.substr(0, path.rfind('/'));
}

std::string mainProgramPath(const std::string& launcherFolder) {
    return launcherFolder + "/bin/moye_ocr";
}

std::string messageWindowModulePath(const std::string& launcherFolder) {
    return launcherFolder + "/lib/libmoye_launcher_window.so";
}

// stat follows symbolic links, so a link to a regular file is accepted.
bool isFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void replaceWithMainProgram(const std::string& programPath) {
    // execv needs a null-terminated list whose first entry is by custom the program itself. On
    // success nothing after the call runs.
    char* const argv[] = {const_cast<char*>(programPath.c_str()), nullptr};
    execv(programPath.c_str(), argv);
}

int runMessageWindow(const std::string& modulePath, int argc, char** argv,
                     const std::string& launcherFolder, std::string& error) {
    // Kept loaded until the process ends: Qt's exit handlers live in what it pulls in.
    void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves every function at load time, so a missing library or symbol is reported
    // here and not in the middle of the window's run.
    if (!module) {
        error = dlerror();
        return -1;
    }
    using Run = int (*)(int, char**, const char*);
    const auto run = reinterpret_cast<Run>(dlsym(module, "moye_run_launcher_window"));
    if (!run) {
        error = modulePath + ": no launcher window in this module";
        return -1;
    }
    return run(argc, argv, launcherFolder.c_str());
}

#endif

}  // namespace moye::start
