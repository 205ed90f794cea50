#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace moye {

// How a text file is written back: the encoding it was read in, with its byte-order
// mark when it had one; a new file is UTF-8 without a mark.
enum class TextEncoding { Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom, Utf16Le, Utf16Be, Gb18030 };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// A byte-order mark decides the encoding. Without one: UTF-16 is told by its zero bytes;
// text that reads as GB18030 and not as UTF-8 (files from the Windows version, written
// in the GBK code page) is GB18030; everything else is UTF-8, and bytes that are not
// valid UTF-8 are carried through unchanged (decodeUtf8Lossless). Throws moye::Error
// for bytes that hold zero bytes but are no UTF-16 (not a text file).
DecodedText decodeText(const QByteArray& bytes);
QByteArray encodeText(const QString& text, TextEncoding encoding);

// Splits at CR LF, LF or CR. A break at the very end does not start another line.
QStringList splitLines(const QString& text);

// File access; failures throw moye::Error naming the file, with the system's error text.
DecodedText readTextFile(const QString& path);
// Writes all bytes or nothing: a crash or a full disk never leaves half a file, and a
// failed save leaves the old file as it was.
void writeFileAtomic(const QString& path, const QByteArray& bytes);

}  // namespace moye
