#pragma once

#include "text/TextFile.h"

#include <QStringList>

namespace moye {

// An image list file: one entry per line, CR LF after every line (the last too). A
// byte-order mark read is written back; every line, an empty one too, is an entry.
struct ListFile {
    QStringList entries;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Throw moye::Error with the file system's text; a failed save leaves the old file.
ListFile readListFile(const QString& path);
void writeListFile(const QString& path, const ListFile& list);

}  // namespace moye
