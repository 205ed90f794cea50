/*
 * Splits a decoded text into entries and joins them again, carrying the encoding found on reading
 * through to the next write.
 */
#include "intake/ListFile.h"

namespace moye {

ListFile readListFile(const QString& path) {
    const DecodedText decoded = readTextFile(path);
    return {splitLines(decoded.text), decoded.encoding};
}

void writeListFile(const QString& path, const ListFile& list) {
    QString text;
    for (const QString& entry : list.entries)
        text += entry + u"\r\n";
    writeFileAtomic(path, encodeText(text, list.encoding));
}

}  // namespace moye
