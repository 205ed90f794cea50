#pragma once

#include <QString>

namespace moye {

// The folder of set.dat and the error-word tables, always ending in a separator: the
// program's own folder when a set.dat lies there (a portable installation; the
// documents folder is then not touched), else documents folder + "墨叶OCR", created
// when missing. A folder that cannot be created shows up where it is written to.
QString chooseDataFolder(const QString& programFolder, const QString& documentsFolder);

}  // namespace moye
