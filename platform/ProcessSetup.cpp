#include "platform/ProcessSetup.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace moye {

void runWithEnvironment(char** argv, const char* name, const char* value) {
    if (qEnvironmentVariableIsSet(name))
        return;
    qputenv(name, QByteArray(value));
#ifdef Q_OS_LINUX
    ::execv("/proc/self/exe", argv);  // returns only when it failed; then go on as we are
#else
    Q_UNUSED(argv);
#endif
}

}  // namespace moye
