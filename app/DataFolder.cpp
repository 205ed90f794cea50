#include "app/DataFolder.h"

#include <QDir>
#include <QFileInfo>

namespace moye {
namespace {

QString withSeparator(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

}  // namespace

QString chooseDataFolder(const QString& programFolder, const QString& documentsFolder) {
    if (QFileInfo(QDir(programFolder).filePath("set.dat")).isFile())
        return withSeparator(QDir::cleanPath(programFolder));
    // With no documents folder known, the folder sits at the root of the file system.
    const QString base = documentsFolder.isEmpty() ? QDir::rootPath() : documentsFolder;
    const QString folder = QDir(base).filePath(QStringLiteral("墨叶OCR"));
    QDir().mkpath(folder);
    return withSeparator(QDir::cleanPath(folder));
}

}  // namespace moye
