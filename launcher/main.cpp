// The launcher: starts bin/moye_ocr beside itself, or explains why it cannot.
#include "launcher/Launcher.h"
#include "launcher/LauncherWindow.h"
#include "platform/FontNames.h"

#include <QApplication>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char* argv[]) {
    const QString folder = moye::ownProgramFolder();
    const QString program = moye::mainProgramPath(folder);
    if (QFileInfo(program).isFile()) {
        moye::startMainProgram(program);  // the outcome is the main program's own business
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(u"墨页图片文字识别"_s);
    moye::mapChineseFontNames();
    LauncherWindow window(moye::launcherSettings(folder));
    window.show();
    return app.exec();
}
