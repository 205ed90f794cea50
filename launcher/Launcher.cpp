/*
 * Derives the main program's path from the launcher's folder and words the message for the case
 * that it is missing. The path is the common base: the settings folder is taken from it, and the
 * program name in the text is the same constant.
 */
#include "launcher/Launcher.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

#ifdef Q_OS_WIN
const QString kProgramFile = u"moye_ocr.exe"_s;
#else
const QString kProgramFile = u"moye_ocr"_s;
#endif

}  // namespace

QString mainProgramPath(const QString& launcherFolder) {
    return QDir(launcherFolder).filePath(u"bin/"_s + kProgramFile);
}

DeploySettings launcherSettings(const QString& launcherFolder) {
    return DeploySettings::load(QFileInfo(mainProgramPath(launcherFolder)).absolutePath());
}

QString missingProgramText() {
    return u"在bin文件夹内的 "_s + kProgramFile + u" 不存在，程序无法启动。"_s;
}

// Picks one of three sentences by which settings are filled; with both empty the result is an
// empty string, and the second label shows nothing.
QString contactText(const DeploySettings& s) {
    if (s.ContactAddress.isEmpty() && s.MakerWebSite.isEmpty())
        return {};
    if (s.MakerWebSite.isEmpty())
        return u"您可联系邮件"_s + s.ContactAddress + u" 以获得新版本。"_s;
    if (s.ContactAddress.isEmpty())
        return u"您可访问网站 "_s + s.MakerWebSite + u" 以获得新版本。"_s;
    return u"您可联系邮件"_s + s.ContactAddress + u" 或者访问网站 "_s + s.MakerWebSite +
           u" 以获得新版本。"_s;
}

}  // namespace moye
