// The launcher's message window as a module: the launcher opens it only when the main
// program is missing, so its common path never loads Qt.
#include "launcher/Launcher.h"
#include "launcher/LauncherWindow.h"
#include "platform/FontNames.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

extern "C" Q_DECL_EXPORT int moye_run_launcher_window(int argc, char** argv, const char* folder) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"墨页图片文字识别"_s);
    moye::mapChineseFontNames();
    LauncherWindow window(moye::launcherSettings(QString::fromLocal8Bit(folder)));
    window.show();
    return app.exec();
}
