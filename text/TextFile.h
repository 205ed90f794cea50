#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace moye {

// How a text file is written back: a byte-order mark found when reading is kept;
// everything else is written as UTF-8 without a mark.
enum class TextEncoding { Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// A byte-order mark decides the encoding; without one the bytes are read as UTF-8,
// falling back to GB18030 when they are not valid UTF-8 (files from the Windows
// version, written in the GBK code page, stay readable).
DecodedText decodeText(const QByteArray& bytes);
QByteArray encodeText(const QString& text, TextEncoding encoding);

// Splits at CR LF, LF or CR. A break at the very end does not start another line.
QStringList splitLines(const QString& text);

// File access; failures throw moye::Error with the system's error text.
DecodedText readTextFile(const QString& path);
// Writes all bytes or nothing: a crash or a full disk never leaves half a file.
void writeFileAtomic(const QString& path, const QByteArray& bytes);

}  // namespace moye
